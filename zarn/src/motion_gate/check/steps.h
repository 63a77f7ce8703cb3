#pragma once
// An element's geometry frame by frame, one axis at a time: a leap from rest (jump, offset-jump,
// appear-then-jump), an abrupt change of speed (jerk), and motions whose path has the wrong
// shape (overshoot, jiggle, reversal). Queues series candidates.
#include "zarn/src/motion_gate/check/check.h"

namespace zarn {

void check_steps_and_shapes(CheckRun& run);

}  // namespace zarn
