#pragma once
// When a window's surface is tried again after an acquire failed: an occluded surface waits
// longer each time (250 ms doubling to 2 s), transient failures retry soon, and an acquired
// texture restarts the sequence.
#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>

#include "zarn/src/window/instant.h"

namespace zarn {

namespace backoff {
inline constexpr std::chrono::milliseconds kStart{250};
inline constexpr std::chrono::milliseconds kCap{2000};
inline constexpr std::chrono::milliseconds kQuickRetry{16};
inline constexpr std::chrono::milliseconds kShortRetry{250};
}  // namespace backoff

enum class SurfaceFailureCause : uint8_t { Occluded, Timeout, Outdated, Unusable };

struct SurfaceBackoff {
  std::optional<WindowInstant> retry_at;
  std::chrono::nanoseconds delay = backoff::kStart;
};

namespace backoff_event {
struct Failed {
  SurfaceFailureCause cause;
  WindowInstant at;
};
struct RetryAt {
  WindowInstant at;
};
struct Clear {};
struct Reset {};
struct Acquired {};
}  // namespace backoff_event
using BackoffEvent = std::variant<backoff_event::Failed, backoff_event::RetryAt, backoff_event::Clear,
                                  backoff_event::Reset, backoff_event::Acquired>;

void backoff_next_delay(SurfaceBackoff& backoff, const BackoffEvent& event);

}  // namespace zarn
