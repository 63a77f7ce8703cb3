#pragma once
// The per-frame step and the questions the frame loop asks afterwards.
#include <optional>

#include "zarn-motion/src/store/store.h"

namespace zarn::motion {

// Samples every active track at its clock's time, retires settled ones and publishes events.
void store_step(MotionStore& store);
bool store_has_active(const MotionStore& store);
// The main-clock time to wake at when only delayed work remains; none: draw the next frame.
std::optional<double> store_next_wake(const MotionStore& store);

}  // namespace zarn::motion
