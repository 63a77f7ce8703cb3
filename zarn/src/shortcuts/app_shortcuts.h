#pragma once
// The application's side of the shortcut service, typed by its state: queuing a shortcut with
// its handler, and installing the service on the app's handle so that activations become posted
// updates that run the handler on the UI thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "zarn/src/app/update_queue.h"
#include "zarn/src/shortcuts/service.h"

namespace zarn {

// Queued for the next installation; a handler returns whether it changed the state.
template <class State>
void shortcut_register(AppUpdateQueue<State>& q, Shortcut chord, std::function<bool(State&, ShortcutUpdateCx&)> handler) {
  auto typed = std::make_shared<const std::function<bool(void*, ShortcutUpdateCx&)>>(
      [handler = std::move(handler)](void* state, ShortcutUpdateCx& cx) { return handler(*static_cast<State*>(state), cx); });
  shortcut_request_queue(*q.shortcuts, chord, std::move(typed));
}

// The posted update of one activation.
template <class State>
bool shortcut_activation_run(const std::weak_ptr<AppUpdateQueue<State>>& weak, State& state, uint32_t id,
                             std::optional<std::string> token) {
  auto q = weak.lock();
  if (!q) return false;
  return shortcut_handler_run(*q->shortcuts, id, &state, std::move(token));
}

template <class State>
ShortcutService shortcuts_install(const AppHandle<State>& handle, std::shared_ptr<const Waker> waker, bool offline,
                                  bool portal, ShortcutSpawn spawn = shortcut_backend_spawn) {
  std::weak_ptr<AppUpdateQueue<State>> weak = handle;
  ShortcutPoster post = [weak](uint32_t id, std::optional<std::string> token) {
    auto q = weak.lock();
    if (!q) return;
    app_update_post(*q, typename AppUpdateQueue<State>::Update(
                            [weak, id, token = std::move(token)](State& s) mutable {
                              return shortcut_activation_run(weak, s, id, std::move(token));
                            }));
  };
  return shortcuts_install_with(handle->shortcuts, std::move(post), std::move(waker), offline, portal, std::move(spawn));
}

}  // namespace zarn
