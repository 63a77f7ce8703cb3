#pragma once
// What the shortcut machine talks to the desktop through: one back end at a time (portal
// sessions on Wayland, key grabs on X11), each with a thread of its own that reports
// activations through `ShortcutActivated`. Both operations block until the desktop answers.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "zarn/src/shortcuts/keys.h"

namespace zarn {

// Called on the back end's thread once per activation: the registration id and, from the
// portal, the desktop's activation token.
using ShortcutActivated = std::shared_ptr<const std::function<void(uint32_t, std::optional<std::string>)>>;

class ShortcutBackend {
 public:
  virtual ~ShortcutBackend() = default;  // stops and joins the back end's thread
  virtual ShortcutStatus register_shortcut(uint32_t id, Shortcut s) = 0;
  virtual ShortcutStatus unregister_shortcut(uint32_t id) = 0;
  // False once the back end's thread has ended: nothing it holds is registered any more.
  virtual bool alive() const { return true; }
};

using ShortcutBackendPtr = std::unique_ptr<ShortcutBackend>;
using ShortcutSpawned = std::variant<ShortcutBackendPtr, ShortcutError>;
using ShortcutSpawn = std::function<ShortcutSpawned(bool portal, ShortcutActivated on_activated)>;

// The portal back end when `portal` is set, else the X11 one; no fall-back between them.
ShortcutSpawned shortcut_backend_spawn(bool portal, ShortcutActivated on_activated);

}  // namespace zarn
