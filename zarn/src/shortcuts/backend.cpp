/*
 * Picks the one back end to start from `portal` and hands back its result, error included.
 */
#include "zarn/src/shortcuts/backend.h"

#include "zarn/src/shortcuts/wayland.h"
#include "zarn/src/shortcuts/x11.h"

namespace zarn {

ShortcutSpawned shortcut_backend_spawn(bool portal, ShortcutActivated on_activated) {
  return portal ? portal_backend_spawn(std::move(on_activated)) : x11_backend_spawn(std::move(on_activated));
}

}  // namespace zarn
