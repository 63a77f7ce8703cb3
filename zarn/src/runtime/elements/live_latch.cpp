/*
 * Keeps the notifier unparked exactly while the mode is nonzero, both on installation and on mode
 * changes.
 */
#include "zarn/src/runtime/elements/live_latch.h"

#include <utility>

namespace zarn {

void runtime_notifier_install(LiveLatch& slot, std::function<void()> callback) {
  slot.changed = runtime_notifier_new(std::move(callback));
  if (slot.mode != 0)
    runtime_notifier_unpark(*slot.changed);
  else
    runtime_notifier_park(*slot.changed);
}

void live_latch_set_mode(LiveLatch& slot, uint8_t mode) {
  const bool was_armed = slot.mode != 0;
  slot.mode = mode;
  // Going from mode 1 to 3 stays armed, so the notifier is left alone.
  if (!slot.changed || was_armed == (mode != 0)) return;
  if (mode != 0)
    runtime_notifier_unpark(*slot.changed);
  else
    runtime_notifier_park(*slot.changed);
}

}  // namespace zarn
