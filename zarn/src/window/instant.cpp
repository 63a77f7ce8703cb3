/*
 * Adds a signed nanosecond duration to a steady-clock instant through 64-bit counts, stopping on
 * overflow in either direction.
 */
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

}  // namespace zarn
