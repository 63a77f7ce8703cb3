/*
 * One lock guards both functions; the callback itself runs on the waking thread.
 */
#include "zarn/src/video/waker.h"

namespace zarn {

void frame_waker_set(FrameWaker& waker, std::function<void()> callback) {
  std::lock_guard g(waker.lock);
  waker.callback = std::make_shared<const std::function<void()>>(std::move(callback));
}

void frame_waker_wake(FrameWaker& waker, uint64_t generation) {
  Arc<const std::function<void()>> cb;
  {
    std::lock_guard g(waker.lock);
    // Without a callback the generation goes unrecorded, so a later wake can still deliver it.
    if (!waker.callback || waker.last_generation == generation) return;
    waker.last_generation = generation;
    cb = waker.callback;
  }
  if (*cb) (*cb)();
}

}  // namespace zarn
