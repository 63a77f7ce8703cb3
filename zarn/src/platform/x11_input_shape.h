#pragma once
// A window that pointer input passes through: its input region made empty, so that presses,
// moves and wheels reach whatever lies below it.
#include "zarn-base/src/result.h"
#include "zarn/src/platform/sdl_window.h"

namespace zarn {

// X11 through the SHAPE extension; elsewhere (Wayland through SDL) an error saying why not.
Status native_window_click_through(const NativeWindow& w);

}  // namespace zarn
