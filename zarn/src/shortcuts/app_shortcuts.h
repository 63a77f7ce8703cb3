#pragma once
// The application's side of the shortcut service: installing the service so that activations
// become posted updates that run the handler on the UI thread.
#include <memory>

#include "zarn/src/shortcuts/service.h"

namespace zarn {

// Puts an update on the application's queue; the update is given the application's state.
using ShortcutUpdatePoster = ShortcutUiPost;

ShortcutService shortcuts_install(std::shared_ptr<ShortcutShared> shared, ShortcutUpdatePoster post,
                                  std::shared_ptr<const Waker> waker, bool offline, bool portal,
                                  ShortcutSpawn spawn = shortcut_backend_spawn);

}  // namespace zarn
