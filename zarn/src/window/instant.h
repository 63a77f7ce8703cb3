#pragma once
// Monotonic instants of the window module and their checked arithmetic: a sum past the clock's
// range is a broken invariant, not a value to wrap.
#include <chrono>
#include <optional>

namespace zarn {

using WindowInstant = std::chrono::steady_clock::time_point;

// Fatal "overflow when adding duration to instant" when the sum is not representable.
WindowInstant instant_add(WindowInstant at, std::chrono::nanoseconds by);

}  // namespace zarn
