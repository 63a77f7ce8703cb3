#pragma once
// A global shortcut asked for with a handler written against the application's state.
#include <functional>
#include <memory>
#include <utility>

#include "zarn/src/app/update_queue.h"
#include "zarn/src/app_queue/queue_shortcuts.h"

namespace zarn {

// Queued for the next installation; a handler returns whether it changed the state.
template <class State>
void shortcut_register(AppUpdateQueue<State>& q, Shortcut chord, std::function<bool(State&, ShortcutUpdateCx&)> handler) {
  auto typed = std::make_shared<const std::function<bool(void*, ShortcutUpdateCx&)>>(
      [handler = std::move(handler)](void* state, ShortcutUpdateCx& cx) { return handler(*static_cast<State*>(state), cx); });
  shortcut_request_queue(*q.shortcuts, chord, std::move(typed));
}

}  // namespace zarn
