#pragma once
// An element query as a handler asks it: which element lies at a point, or whether a point lies
// in the element with a key path; answered on the next turn through its callback.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarn {

struct ElementAnswer {
  std::string path;
  std::optional<std::string> key;
};

struct ElementQueryHost;
using ElementQueryFn = std::function<void(const std::optional<ElementAnswer>&, ElementQueryHost&)>;

// A one-shot callable: emptied when it fires.
struct ElementQueryCell {
  std::optional<ElementQueryFn> fn;
};

struct ElementQuery {
  std::optional<std::string> target;
  std::shared_ptr<ElementQueryCell> callback;
  float x = 0, y = 0;  // window coordinates
  bool include_invisible = false;
};

// Where handlers (and callbacks) queue their queries.
struct ElementQueryHost {
  std::vector<ElementQuery> pending;
};

}  // namespace zarn
