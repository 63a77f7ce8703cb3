#pragma once
// The first and the last selectable text of a scope that holds a virtual list, rows outside the
// window included: what Select All and a request to select everything under a key select.
#include <cstdint>
#include <optional>
#include <utility>

#include "zarn/src/runtime/records/selection_state.h"

namespace zarn {

struct SelectionView;

// None when the element's subtree holds no virtual list with rows or a boundary is not found.
// The rows holding a boundary outside their window stay in their list's row cache.
std::optional<std::pair<SelectionLocation, SelectionLocation>> selection_collect_range(const SelectionView& rt,
                                                                                       uint32_t m);

}  // namespace zarn
