/*
 * Tracks news and parking as two bits of one atomic byte; the callback runs on the thread whose
 * change finds it due.
 */
#include "zarn/src/runtime/elements/notifier.h"

#include <utility>

namespace zarn {

std::shared_ptr<RuntimeNotifier> runtime_notifier_new(std::function<void()> callback, uint8_t state) {
  auto n = std::make_shared<RuntimeNotifier>();
  n->callback = std::move(callback);
  n->state.store(state);
  return n;
}

void runtime_notify(RuntimeNotifier& n) {
  const uint8_t old = n.state.fetch_or(kNotifierChanged);
  // An old value of 1 is news still untaken, 2 or 3 is parked; neither calls.
  if (old == 0 && n.callback) n.callback();
}

bool runtime_notifier_take(RuntimeNotifier& n) {
  return (n.state.fetch_and(static_cast<uint8_t>(~kNotifierChanged)) & kNotifierChanged) != 0;
}

bool runtime_notifier_changed(const RuntimeNotifier& n) { return (n.state.load() & kNotifierChanged) != 0; }

void runtime_notifier_unpark(RuntimeNotifier& n) {
  const uint8_t old = n.state.fetch_and(static_cast<uint8_t>(~kNotifierParked));
  // Both bits, 3, mean news is waiting behind the parking.
  if (old == (kNotifierChanged | kNotifierParked) && n.callback) n.callback();
}

void runtime_notifier_park(RuntimeNotifier& n) { n.state.fetch_or(kNotifierParked); }

}  // namespace zarn
