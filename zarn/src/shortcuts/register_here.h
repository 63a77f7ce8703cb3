#pragma once
// A global shortcut registered while the window runs, rather than queued before it starts.
#include "zarn/src/shortcuts/service.h"

namespace zarn {

// Registers the chord with the shortcut service installed on the calling (UI) thread, waiting
// for the desktop's answer; the handler runs on that thread, with the application's state, at
// each press. Without an installed service: AppNotRunning.
ShortcutStatus shortcut_register_here(Shortcut chord, ShortcutHandler handler);

}  // namespace zarn
