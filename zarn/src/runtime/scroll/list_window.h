#pragma once
// Whether a virtual list must realise other rows for its viewport's current offset: the list's
// window no longer covers what the viewport shows, and the commit must run again.
#include <string_view>

#include "zarn/src/runtime/scroll/scroll_state.h"
#include "zarn/src/runtime/scroll/scroll_tables.h"
#include "zarn/src/runtime/virtual/list_state.h"

namespace zarn {

// False when the list element is missing or leaving, or its viewport has no state. A viewport
// stuck to its end asks for the rows up to the last one.
bool virtual_list_window_stale(const ScrollTables& t, const ScrollStates& states,
                               std::string_view list_key, VirtualListState& list);

// More than a viewport's extent of rows realised outside the overscanned range: the window is
// worth shrinking.
bool virtual_list_window_oversized(const ScrollTables& t, const ScrollStates& states,
                                   std::string_view list_key, VirtualListState& list);

}  // namespace zarn
