/*
 * Wraps each activation in an update that runs the handler with the application's state.
 */
#include "zarn/src/shortcuts/app_shortcuts.h"

#include <utility>

namespace zarn {

ShortcutService shortcuts_install(std::shared_ptr<ShortcutShared> shared, ShortcutUpdatePoster post,
                                  std::shared_ptr<const Waker> waker, bool offline, bool portal, ShortcutSpawn spawn) {
  // Taken before `shared` is moved away below; being weak, a queued update doesn't keep the shared
  // state alive and returns false once it is gone.
  std::weak_ptr<ShortcutShared> weak = shared;
  ShortcutPoster activation = [weak, post](uint32_t id, std::optional<std::string> token) {
    post([weak, id, token = std::move(token)](void* state) mutable {
      auto s = weak.lock();
      if (!s) return false;
      return shortcut_handler_run(*s, id, state, std::move(token));
    });
  };
  return shortcuts_install_with(std::move(shared), std::move(activation), std::move(waker), offline, portal,
                                std::move(spawn), std::move(post));
}

}  // namespace zarn
