#pragma once
// What the build keeps of the layout reads views registered: the watches, each naming a target
// whose laid-out rectangle a view read, and the rectangles the views were given.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "zarn/src/runtime/key_index/key_index.h"

namespace zarn {

struct ReadRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

// A view's own sameness test: true when the old and the new rectangle count as the same.
using LayoutReadSame = bool (*)(const ReadRect& old_rect, const ReadRect& new_rect);
using LayoutReadSameShared = std::shared_ptr<const std::function<bool(const ReadRect&, const ReadRect&)>>;

struct LayoutReadWatch {
  std::string name;  // a key path, or the marker byte and "window:" with one
  // The view's test, when it gave one: a plain function, or a closure the copies share.
  LayoutReadSame same = nullptr;
  LayoutReadSameShared same_shared;
};

using LayoutReadStore = std::unordered_map<std::string, std::optional<ReadRect>>;

struct LayoutReadState {
  std::vector<LayoutReadWatch> watches;
  LayoutReadStore stored;
  // The key index of the committed table, reused while its stamp matches the table; built when
  // many names are resolved, or when the same table is resolved a second time.
  KeyIndex index;
};

}  // namespace zarn
