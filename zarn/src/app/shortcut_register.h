#pragma once
// A global shortcut asked for with a handler written against the application's state.
#include <functional>
#include <memory>
#include <utility>

#include "zarn/src/app/update_queue.h"
#include "zarn/src/app_queue/queue_shortcuts.h"
#include "zarn/src/shortcuts/keys.h"
#include "zarn/src/shortcuts/register_here.h"

namespace zarn {

// Queued for the next installation; a handler returns whether it changed the state.
template <class State>
void shortcut_register(AppUpdateQueue<State>& q, Shortcut chord, std::function<bool(State&, ShortcutUpdateCx&)> handler) {
  auto typed = std::make_shared<const std::function<bool(void*, ShortcutUpdateCx&)>>(
      [handler = std::move(handler)](void* state, ShortcutUpdateCx& cx) { return handler(*static_cast<State*>(state), cx); });
  shortcut_request_queue(*q.shortcuts, chord, std::move(typed));
}

// Registered with the running window's service, from a handler on its UI thread. A handler
// written without the application's state type (a story's) returns whether the view is to be
// built again, and so does `answered`, which gets the desktop's answer on that thread: at once
// with key grabs, later through the portal (the user may be asked first).
inline void shortcut_register(Shortcut chord, std::function<bool(ShortcutUpdateCx&)> handler, ShortcutAnswer answered) {
  shortcut_register_here(chord,
                         std::make_shared<const std::function<bool(void*, ShortcutUpdateCx&)>>(
                             [handler = std::move(handler)](void*, ShortcutUpdateCx& cx) { return handler(cx); }),
                         std::move(answered));
}

}  // namespace zarn
