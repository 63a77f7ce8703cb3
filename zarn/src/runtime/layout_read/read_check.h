#pragma once
// The layout reads a view registered: each watch names a target whose laid-out rectangle the
// view read; the stored rectangles are what the views were given. A check compares the watched
// targets in the committed table with what is stored and stores the new values when one moved
// by more than half a pixel, so that the next commit builds afresh.
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/key_index/element_keys.h"
#include "zarn/src/runtime/layout_read/layout_read.h"

namespace zarn {

struct LayoutReadWatch {
  std::string name;  // a key path, or the marker byte and "window:" with one
};

using LayoutReadStore = std::unordered_map<std::string, std::optional<ReadRect>>;

struct LayoutReadState {
  std::vector<LayoutReadWatch> watches;
  LayoutReadStore stored;
};

// The default comparison of two optional rectangles: one present and one not, or a number
// that moved by more than 0.5 (exactly 0.5, or NaN, is no move).
bool layout_read_rect_changed(const std::optional<ReadRect>& old_rect, const std::optional<ReadRect>& new_rect);

// The rectangle a target names in the table (window logical pixels); none when no element has
// it. The selection target has no rectangle here.
std::optional<ReadRect> layout_read_target(std::span<const ElementRecord> elements, std::string_view name);

// Compares every watch against the table; stores the new rectangles when something changed or
// `store_always`. A state without watches answers false and changes nothing.
bool layout_read_check(LayoutReadState& state, std::span<const ElementRecord> elements, bool store_always);

}  // namespace zarn
