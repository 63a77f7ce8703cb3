#pragma once
// The interpolation of a live value written from another thread: from a start value to the
// current one over a duration on the runtime's clock.
#include <array>

namespace zarn::motion {

struct LiveInterpolation {
  std::array<float, 4> lanes{};
  bool interpolating = false;  // frames must keep coming
};

// Lanes are mixed in double precision; a NaN lane becomes 0 and lanes beyond the f32 range are
// clamped. A duration that is zero, negative or not a number finishes at once: without this a
// value interpolated over no time would never reach its end and keep frames coming forever.
LiveInterpolation live_interpolation_sample(const std::array<float, 4>& from, const std::array<float, 4>& to,
                                            double now, double start, double duration);

}  // namespace zarn::motion
