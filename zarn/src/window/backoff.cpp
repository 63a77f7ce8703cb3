/*
 * Moves a surface's retry time and delay on by one event; only occluded failures lengthen the
 * delay.
 */
#include "zarn/src/window/backoff.h"

#include <algorithm>

namespace zarn {

void backoff_next_delay(SurfaceBackoff& b, const BackoffEvent& event) {
  using namespace backoff_event;
  if (const auto* failed = std::get_if<Failed>(&event)) {
    switch (failed->cause) {
      case SurfaceFailureCause::Timeout:
        b.retry_at = instant_add(failed->at, backoff::kQuickRetry);
        return;
      case SurfaceFailureCause::Outdated:
      case SurfaceFailureCause::Unusable:
        b.retry_at = instant_add(failed->at, backoff::kShortRetry);
        return;
      case SurfaceFailureCause::Occluded: {
        // Waits with the current delay, then doubles it for the next failure: 250, 500, 1000,
        // 2000, 2000 ms.
        const std::chrono::nanoseconds wait =
            std::max<std::chrono::nanoseconds>(backoff::kStart, std::min<std::chrono::nanoseconds>(b.delay, backoff::kCap));
        b.retry_at = instant_add(failed->at, wait);
        b.delay = std::min<std::chrono::nanoseconds>(2 * b.delay, backoff::kCap);
        return;
      }
    }
    return;
  }
  if (const auto* retry = std::get_if<RetryAt>(&event)) {
    b.retry_at = retry->at;
    return;
  }
  // Clear drops the pending retry but keeps the grown delay; Reset and Acquired also return it to
  // 250 ms.
  b.retry_at.reset();
  if (!std::holds_alternative<Clear>(event)) b.delay = backoff::kStart;
}

}  // namespace zarn
