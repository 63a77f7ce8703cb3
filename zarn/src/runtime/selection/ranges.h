#pragma once
// The selection as per-element byte ranges in document order (what the highlight, the
// rectangles and the copy read), and Select All.
#include <vector>

#include "zarn/src/runtime/selection/selectable.h"
#include "zarn/src/runtime/records/selection_state.h"

namespace zarn {

struct SelectionView;

std::vector<SelectedRange> selection_element_ranges(const SelectionView& rt);

// Sets the selection from the start of the first location's text to the end of the last's.
void select_between(const SelectionView& rt, const SelectionLocation& first, const SelectionLocation& last);

// Selects every selectable text of the selection's scope, the focused scope or the window's one
// scope; answers whether a selection was set.
bool select_all(const SelectionView& rt);

}  // namespace zarn
