/*
 * Mixes four lanes linearly by elapsed time and flags whether more frames are needed.
 */
#include "zarn-motion/src/live_value.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zarn::motion {

LiveInterpolation live_interpolation_sample(const std::array<float, 4>& from, const std::array<float, 4>& to,
                                            double now, double start, double duration) {
  LiveInterpolation out;
  out.lanes = to;
  if (!(duration > 0.0) || !std::isfinite(duration)) return out;
  const double progress = std::max((now - start) / duration, 0.0);
  // std::max passes a NaN progress through, and the negated test then ends at the target; a time
  // before start holds the from value instead.
  if (!(progress < 1.0)) return out;
  constexpr double kMax = std::numeric_limits<float>::max();
  for (size_t k = 0; k < 4; ++k) {
    const double v = double(from[k]) * (1.0 - progress) + double(to[k]) * progress;
    out.lanes[k] = std::isnan(v) ? 0.0f : static_cast<float>(std::clamp(v, -kMax, kMax));
  }
  out.interpolating = true;
  return out;
}

}  // namespace zarn::motion
