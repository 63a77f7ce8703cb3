#pragma once
// The layout reads a view registered: each watch names a target whose laid-out rectangle the
// view read; the stored rectangles are what the views were given. A check compares the watched
// targets in the committed table with what is stored and stores the new values when one moved
// by more than half a pixel, so that the next commit builds afresh.
#include <optional>
#include <span>
#include <vector>

#include "zarn/src/runtime/commit/read_check_state.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/key_index/element_keys.h"
#include "zarn/src/runtime/layout_read/layout_read.h"
#include "zarn/src/runtime/layout_read/resolve_target.h"

namespace zarn {

// The default comparison of two optional rectangles: one present and one not, or a number
// that moved by more than 0.5 (exactly 0.5, or NaN, is no move).
bool layout_read_rect_changed(const std::optional<ReadRect>& old_rect, const std::optional<ReadRect>& new_rect);
// The watch's comparison: the view's own test when it gave one (asked only when both are
// present), else the default.
bool layout_read_rect_changed(const LayoutReadWatch& watch, const std::optional<ReadRect>& old_rect,
                              const std::optional<ReadRect>& new_rect);

// A copy of the watches: names copied, a shared test shared.
std::vector<LayoutReadWatch> layout_read_watches_clone(const std::vector<LayoutReadWatch>& watches);

// Compares every watch against the table, each target read as the read-back reads it (scroll
// offsets and anchors from `in`); stores the new rectangles when something changed or
// `store_always`. A state without watches answers false and changes nothing. `committed` is the
// stamp of the runtime's committed table when `elements` is that table (its key index may then
// be reused), none for a new build's table.
bool layout_read_check(LayoutReadState& state, std::span<const ElementRecord> elements, const ReadBackInputs& in,
                       bool store_always, std::optional<TableStamp> committed = std::nullopt);

// Before a view runs again: every stored rectangle read afresh from the committed table, so
// that the build starts from where things are now.
void layout_read_refresh(LayoutReadState& state, std::span<const ElementRecord> elements, const ReadBackInputs& in,
                         TableStamp committed);

// The stamp of an element table at this commit.
TableStamp layout_read_table_stamp(std::span<const ElementRecord> elements, uint64_t commit_stamp);

}  // namespace zarn
