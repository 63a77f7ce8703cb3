#pragma once
// The change signal a shared value (a picture handle) notifies when its content changes.
// Subscribers hold wake records; a notify sets a record's notified bit and wakes it only when
// the bit was clear, so a subscriber is woken once until it clears the bit. Safe from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "zarn-base/src/rc.h"

namespace zarn {

struct WakeRecord {
  std::atomic<bool> notified{false};
  std::atomic<bool> closed{false};
  std::function<void()> wake;
};

struct ChangeSubscriber {
  std::weak_ptr<WakeRecord> record;
  bool active = true;
};

struct ChangeSignal {
  // From a process-wide counter that starts at 1.
  uint64_t id = 0;
  // Guards the list only; never held while a wake callable runs.
  std::mutex lock;
  std::vector<ChangeSubscriber> subscribers;
};

Arc<ChangeSignal> change_signal_new();

// Adds a subscriber; records that are gone are dropped from the list on the way.
void change_signal_subscribe(ChangeSignal& signal, const Arc<WakeRecord>& record);

void change_signal_notify(ChangeSignal& signal);

}  // namespace zarn
