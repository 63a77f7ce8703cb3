#pragma once
// The desktop clipboard through SDL, as a window host's clipboard port: SDL's clipboard belongs
// to the UI thread, so messages are carried out as they are sent and a paste's answer comes
// back through the port's reply at once. Plain text only.
#include <optional>
#include <string>

#include "zarn/src/clipboard/requests.h"

namespace zarn {

// `reply` receives the content of each read.
ClipboardPort sdl_clipboard_port(std::function<void(ClipboardReadRequest, ClipboardContent)> reply);

// The clipboard's text as SDL reads it (UI thread); none without video or text.
std::optional<std::string> sdl_clipboard_text();

}  // namespace zarn
