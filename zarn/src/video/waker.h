#pragma once
// A waker that calls its callback at most once per generation.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "zarn-base/src/rc.h"

namespace zarn {

struct FrameWaker {
  std::mutex lock;
  Arc<const std::function<void()>> callback;
  std::optional<uint64_t> last_generation;
};

void frame_waker_set(FrameWaker& waker, std::function<void()> callback);

// Calls the callback (outside the lock) unless it was last called for this generation.
void frame_waker_wake(FrameWaker& waker, uint64_t generation);

}  // namespace zarn
