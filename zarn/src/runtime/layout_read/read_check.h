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
#include "zarn/src/runtime/layout_read/resolve_target.h"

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

// Compares every watch against the table, each target read as the read-back reads it (scroll
// offsets and anchors from `in`); stores the new rectangles when something changed or
// `store_always`. A state without watches answers false and changes nothing.
bool layout_read_check(LayoutReadState& state, std::span<const ElementRecord> elements, const ReadBackInputs& in,
                       bool store_always);

}  // namespace zarn
