#pragma once
// A request to scroll a viewport to its end pins the viewport before the commit builds, so that
// the build already lays out (and a virtual list realises) the end of the content; the turn
// still serves the request after the commit.
#include <span>

#include "zarn/src/runtime/anchor/assign.h"
#include "zarn/src/runtime/records/turn_effects.h"
#include "zarn/src/runtime/scroll/scroll_state.h"

namespace zarn {

// Requests whose key path names no viewport with a state are passed over.
void scroll_pin_requested_ends(ScrollStates& states, const StableIds& ids,
                               std::span<const BottomRequest> requests);

}  // namespace zarn
