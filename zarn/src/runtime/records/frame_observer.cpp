/*
 * Passes one frame report to a window's observer, if one with a callable is installed.
 */
#include "zarn/src/runtime/records/frame_observer.h"

#include <utility>

namespace zarn {

void frame_observer_notify(std::optional<FrameObserver>& observer, Runtime& rt, uint8_t kind,
                           std::chrono::steady_clock::time_point at, std::optional<FrameObserverData> frame) {
  if (!observer || !observer->fn) return;
  // Counted before the call, so a callback reading the record finds itself included.
  ++observer->calls;
  observer->fn(rt, FrameObserverEvent{kind, at, std::move(frame)});
}

}  // namespace zarn
