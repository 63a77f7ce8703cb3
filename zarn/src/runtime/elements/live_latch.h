#pragma once
// The runtime's live-value latch, which is also its notifier slot: mode 0 off (nothing listens,
// the notifier stays parked), 1 on without live content, 2 on with it, 3 on with `present`
// deciding. Threads that update live values or finish work for the runtime notify `changed`.
#include <cstdint>
#include <functional>
#include <memory>

#include "zarn/src/runtime/elements/notifier.h"

namespace zarn {

struct LiveLatch {
  uint8_t mode = 0;
  bool present = false;
  std::shared_ptr<RuntimeNotifier> changed;
  // The mode is also the latch's state (0 off, 1 idle, 2 active, 3 running) that the frame's
  // latch run keeps (runtime/element_motion/live_bindings.h).
  uint8_t dirty = 0;  // a running latch runs again; set by handlers and the latch itself
  bool wake = false;  // the turn took the news: this frame's latch run is forced
};

// A fresh notifier with `callback` replaces the slot's; it is parked unless the slot is armed.
void runtime_notifier_install(LiveLatch& slot, std::function<void()> callback);

// Arming (a mode other than 0) unparks the notifier, so news that waited wakes the UI thread;
// mode 0 parks it again.
void live_latch_set_mode(LiveLatch& slot, uint8_t mode);

}  // namespace zarn
