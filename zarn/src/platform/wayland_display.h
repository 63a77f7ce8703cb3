#pragma once
// The Wayland display connection SDL made for a window, for the work we do on it beside SDL.
#include "zarn/src/platform/sdl_window.h"

struct wl_display;

namespace zarn {

// Null on X11 and without a window.
wl_display* native_window_wayland_display(const NativeWindow& w);

}  // namespace zarn
