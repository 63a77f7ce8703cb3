#pragma once
// The runtime's background-completion notifier: another thread that finished work for the
// window marks it and wakes the UI thread; each turn takes the mark. A notifier installed while
// nothing in the runtime listens is parked: marks wait in it without waking anybody until the
// runtime is armed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace zarn {

inline constexpr uint8_t kNotifierChanged = 1;
inline constexpr uint8_t kNotifierParked = 2;

struct RuntimeNotifier {
  std::function<void()> callback;  // called from whichever thread has news
  std::atomic<uint8_t> state{0};   // kNotifierChanged | kNotifierParked
};

std::shared_ptr<RuntimeNotifier> runtime_notifier_new(std::function<void()> callback, uint8_t state = 0);

// Any thread: marks the news and, unless the notifier is parked, wakes the UI thread; a mark
// that is still untaken has woken it already, so a burst of news wakes it once.
void runtime_notify(RuntimeNotifier& n);

// UI thread: takes the mark (true when there was news).
bool runtime_notifier_take(RuntimeNotifier& n);
bool runtime_notifier_changed(const RuntimeNotifier& n);

// Unparks: news that arrived while parked wakes the UI thread now.
void runtime_notifier_unpark(RuntimeNotifier& n);
void runtime_notifier_park(RuntimeNotifier& n);

}  // namespace zarn
