#pragma once
// Whether a window's runtime may spend frames: a hidden runtime holds back the wake-ups of its
// live values and background work, and showing it lets a wake-up that waited through. Hidden,
// the live latch is off; shown, it is idle, or active when the last tick saw live content, and
// the latch's own runs take it on from there.
#include <chrono>
#include <cstdint>
#include <optional>

#include "zarn-base/src/monotonic_clock.h"
#include "zarn/src/runtime/forward.h"

namespace zarn {

void runtime_set_visible(Runtime& rt, bool visible);

// The runtime clock's time t as an instant: none without a clock origin, for a negative t or
// one the clock can't hold. Rounded to the nearest nanosecond.
std::optional<Instant> clock_time_to_instant(const Runtime& rt, double t);

}  // namespace zarn
