#pragma once
// Checks that judge whole series: a repeating animation whose phase steps unevenly
// (loop-jump), a motion that keeps resting and setting off again (stop-start), an element still
// moving when the run ends (never-settles), and frames asked for after the motion ended
// (wakes-after-end).
#include "zarn/src/motion_gate/check/check.h"

namespace zarn {

void check_never_settles(CheckRun& run);
void check_loop_jumps(CheckRun& run);
// Queues stop-start candidates.
void check_stop_start(CheckRun& run);
void check_wakes_after_end(CheckRun& run);

// x modulo 1 into [0, 1].
float wrap01(float x);

}  // namespace zarn
