/*
 * Spaces out surface retries: attempts 0, 1 and 2 wait 0, 100 and 200 ms, later ones get none.
 */
#include "zarn/src/window/surface_retry.h"

#include <chrono>

namespace zarn {

std::optional<WindowInstant> surface_retry_at(uint32_t attempt, WindowInstant now) {
  if (attempt > 2) return std::nullopt;
  return instant_add(now, std::chrono::milliseconds(100) * attempt);
}

}  // namespace zarn
