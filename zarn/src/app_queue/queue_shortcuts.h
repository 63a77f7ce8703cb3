#pragma once
// The global shortcuts of an application's queue: the service installed over the queue's
// shortcut requests, each activation posted as an update that runs its handler.
#include <memory>

#include "zarn/src/app_queue/update_queue.h"
#include "zarn/src/shortcuts/app_shortcuts.h"

namespace zarn {

ShortcutService shortcuts_install(const std::shared_ptr<UpdateQueue>& handle, std::shared_ptr<const Waker> waker,
                                  bool offline, bool portal, ShortcutSpawn spawn = shortcut_backend_spawn);

}  // namespace zarn
