#pragma once
// The clipboard worker: one thread, "zarn-clipboard", that owns the desktop clipboard's
// connection (X11 selections), carries out clears, copies and pastes in the order they were
// sent, and keeps serving our copy to other programs while we own it. The UI thread never waits
// for it: a paste's content waits in the port until the UI thread takes it with `deliver`,
// after `wake` told it there is something to take.
#include <functional>

#include "zarn/src/clipboard/requests.h"

namespace zarn {

// `reply` runs on the UI thread (inside `deliver`) with each paste's content; `wake` is called
// from the worker thread when a reply waits.
ClipboardPort x11_clipboard_port(std::function<void(ClipboardReadRequest, ClipboardContent)> reply,
                                 std::function<void()> wake);

}  // namespace zarn
