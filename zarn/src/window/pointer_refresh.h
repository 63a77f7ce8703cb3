#pragma once
// A window made or focused under a pointer that has not moved hears nothing of it from the
// window system: the X server is asked where the pointer is, and the place goes to the runtime
// as a pointer move, so that what lies under it hovers at once.
#include <array>
#include <functional>
#include <optional>

#include "zarn/src/clipboard/requests.h"
#include "zarn/src/platform/sdl_window.h"
#include "zarn/src/runtime/forward.h"
#include "zarn/src/window/events.h"

namespace zarn {

// The pointer in the window's physical pixels (the root position less the window's inner
// corner); none on another screen, outside the window, off X11 or on a failed query.
std::optional<std::array<float, 2>> x11_pointer_position(const NativeWindow& w);

// Only while the runtime does not know where the pointer is: `query` is asked, and a place it
// answers is routed as the window's own pointer moves are. True when a move went in.
bool pointer_position_refresh(Runtime& rt, WindowInputHost& host, ClipboardPort& port,
                              const std::function<std::optional<std::array<float, 2>>()>& query);

}  // namespace zarn
