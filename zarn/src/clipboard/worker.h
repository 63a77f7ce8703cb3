#pragma once
// The clipboard worker: one thread, "zarn-clipboard", that owns the desktop clipboard's
// connection (X11 selections, or the Wayland data device), carries out clears, copies and pastes in the order they were
// sent, and keeps serving our copy to other programs while we own it. The UI thread never waits
// for it: a paste's content waits in the port until the UI thread takes it with `deliver`,
// after `wake` told it there is something to take.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "zarn/src/clipboard/requests.h"

struct wl_display;

namespace zarn {

// `reply` runs on the UI thread (inside `deliver`) with each paste's content; `wake` is called
// from the worker thread when a reply waits.
ClipboardPort x11_clipboard_port(std::function<void(ClipboardReadRequest, ClipboardContent)> reply,
                                 std::function<void()> wake);

// On the display SDL connected to, once the window that shows it is made: `display` is set
// then, and the port started, so that the worker takes the offers the window's focus brings.
// A paste that finds nothing through the worker's offers asks `ui_text` (on the UI thread) for
// the text: a compositor may serve a copy only through the newest offer it made for it, and
// that is SDL's (weston does so).
ClipboardPort wayland_clipboard_port(std::shared_ptr<const std::atomic<wl_display*>> display,
                                     std::function<void(ClipboardReadRequest, ClipboardContent)> reply,
                                     std::function<void()> wake, std::function<std::optional<std::string>()> ui_text);

}  // namespace zarn
