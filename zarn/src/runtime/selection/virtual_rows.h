#pragma once
// The selection in virtual lists: an end in a row remembers its row, a row that holds an end is
// built as selectable records while it is scrolled out of the window (so the end still resolves
// and the selection survives the scroll), and a copy that reaches rows that are not realised
// builds their texts on the fly within a budget.
#include <cstdint>
#include <optional>

#include "zarn/src/runtime/selection/content.h"
#include "zarn/src/runtime/selection/copy_join.h"
#include "zarn/src/runtime/records/selection_state.h"

namespace zarn {

struct SelectionView;

// The most rows one copy builds.
inline constexpr uint64_t kCopyRowBudget = 10000;

std::optional<SelectionRowPath> location_row_path(const SelectionView& rt, const SelectionLocation& l,
                                                  uint64_t offset);

// After every change and every commit: the ends' row paths, and the rows each list builds for
// the selection while they are outside its window.
void selection_rows_refresh(const SelectionView& rt);

// The selection reaches a record of a row outside a window, or rows outside it lie between
// its ends.
bool selection_spans_unrealised_rows(const SelectionView& rt);

// What a selection that reaches rows that are not realised holds, in document order; with a
// root, keys are relative to it. None when it gathers nothing.
std::optional<SelectionContent> selection_collect(const SelectionView& rt,
                                                 std::optional<uint32_t> root = std::nullopt);

}  // namespace zarn
