#include "zarn/src/window/instant.h"

#include <cmath>
#include <cstdint>

#include "zarn-base/src/log.h"

namespace zarn {

WindowInstant instant_add(WindowInstant at, std::chrono::nanoseconds by) {
  int64_t sum = 0;
  if (__builtin_add_overflow(at.time_since_epoch().count(), by.count(), &sum))
    fatal("overflow when adding duration to instant");
  return WindowInstant(std::chrono::nanoseconds(sum));
}

std::optional<WindowInstant> instant_at(std::optional<WindowInstant> origin, double seconds) {
  if (!origin || !std::isfinite(seconds) || seconds < 0) return std::nullopt;
  const double ns = std::round(seconds * 1e9);
  // 9.2e18 is below INT64_MAX and exactly representable, so the cast below is defined.
  if (ns >= 9.2e18) return std::nullopt;
  int64_t sum = 0;
  if (__builtin_add_overflow(origin->time_since_epoch().count(), static_cast<int64_t>(ns), &sum))
    return std::nullopt;
  return WindowInstant(std::chrono::nanoseconds(sum));
}

}  // namespace zarn
