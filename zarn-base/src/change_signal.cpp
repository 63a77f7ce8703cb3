/*
 * Numbers signals and passes a change on to their subscribers: the list is read under the signal's
 * lock, and the wakes run after it is released.
 */
#include "zarn-base/src/change_signal.h"

#include <algorithm>

namespace zarn {

Arc<ChangeSignal> change_signal_new() {
  static std::atomic<uint64_t> next_id{1};
  auto s = std::make_shared<ChangeSignal>();
  s->id = next_id.fetch_add(1, std::memory_order_relaxed);
  return s;
}

void change_signal_subscribe(ChangeSignal& signal, const Arc<WakeRecord>& record) {
  std::lock_guard g(signal.lock);
  std::erase_if(signal.subscribers, [](const ChangeSubscriber& s) { return s.record.expired(); });
  signal.subscribers.push_back({record, true});
}

void change_signal_notify(ChangeSignal& signal) {
  // Strong references keep the records alive once the lock is gone, so a wake may itself subscribe
  // to this signal without deadlock.
  std::vector<Arc<WakeRecord>> due;
  {
    std::lock_guard g(signal.lock);
    for (const ChangeSubscriber& s : signal.subscribers) {
      if (!s.active) continue;
      Arc<WakeRecord> r = s.record.lock();
      if (!r) continue;
      if (!r->notified.exchange(true) && !r->closed.load()) due.push_back(std::move(r));
    }
  }
  for (const Arc<WakeRecord>& r : due) {
    if (r->wake) r->wake();
  }
}

}  // namespace zarn
