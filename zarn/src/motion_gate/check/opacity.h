#pragma once
// What changes in place rather than moves: an opacity that dips and recovers (flicker), a fade
// done in one frame (fade-snap), a text replaced in one frame (text-swap), and motion after the
// content loaded (load-motion). Queues series candidates.
#include "zarn/src/motion_gate/check/check.h"

namespace zarn {

void check_opacity_and_text(CheckRun& run);
void check_load_motion(CheckRun& run);

}  // namespace zarn
