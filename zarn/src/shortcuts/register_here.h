#pragma once
// A global shortcut registered while the window runs, rather than queued before it starts.
#include <functional>

#include "zarn/src/shortcuts/service.h"

namespace zarn {

// The desktop's answer to a registration, on the UI thread; true when the view is to be built
// again.
using ShortcutAnswer = std::function<bool(const ShortcutStatus&)>;

// Registers the chord with the shortcut service installed on the calling (UI) thread; the
// handler runs on that thread, with the application's state, at each press. Key grabs answer at
// once, before this returns. The portal's answer may wait for the user's consent: it is awaited
// on a thread of its own and comes back as an update, so the window goes on meanwhile. Without
// an installed service: AppNotRunning, at once.
void shortcut_register_here(Shortcut chord, ShortcutHandler handler, ShortcutAnswer answered);

}  // namespace zarn
