/*
 * Ties the shortcut service to the queue's shared shortcut state and gives it a poster that holds
 * the queue only weakly.
 */
#include "zarn/src/app_queue/queue_shortcuts.h"

#include <utility>

namespace zarn {

ShortcutService shortcuts_install(const std::shared_ptr<UpdateQueue>& handle, std::shared_ptr<const Waker> waker,
                                  bool offline, bool portal, ShortcutSpawn spawn) {
  return shortcuts_install(handle->shortcuts, update_poster(handle), std::move(waker), offline, portal, std::move(spawn));
}

}  // namespace zarn
