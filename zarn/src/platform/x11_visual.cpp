/*
 * Looks for a 32-bit TrueColor visual over a temporary connection, which is closed again whether
 * or not one matched.
 */
#include "zarn/src/platform/x11_visual.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zarn {

std::optional<uint32_t> x11_argb_visual() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return std::nullopt;
  XVisualInfo info{};
  std::optional<uint32_t> id;
  if (XMatchVisualInfo(d, DefaultScreen(d), 32, TrueColor, &info)) id = uint32_t(info.visualid);
  XCloseDisplay(d);
  return id;
}

}  // namespace zarn
