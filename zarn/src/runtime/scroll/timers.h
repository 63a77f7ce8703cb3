#pragma once
// The viewports' wake timers (a direct offset asks for a frame a little later): each frame
// disarms the timers that are due and hands back the earliest one still waiting.
#include <optional>

#include "zarn/src/runtime/scroll/scroll_state.h"

namespace zarn {

// `now`: the runtime clock, s. A timer due within a microsecond counts as due; one whose time
// is NaN never is and never becomes the earliest.
std::optional<double> scroll_timers_update(ScrollStates& states, double now);

}  // namespace zarn
