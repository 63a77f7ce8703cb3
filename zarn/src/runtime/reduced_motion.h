#pragma once

#include "zarn/src/runtime/forward.h"
// A window's wish for no animations (the desktop's, or a run's): transitions that start from now
// on jump to their end, and every motion node is looked at again by the next frame.

namespace zarn {

// True when it changed; the next turn then builds with it.
bool runtime_set_reduced_motion(Runtime& rt, bool on);

}  // namespace zarn
