#include "zarn/src/platform/x11_input_shape.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace zarn {

// Xlib names its own Status: ours is spelled out.
Result<void> native_window_click_through(const NativeWindow& w) {
  if (!w.window) return error("no window");
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w.window, &info)) return error(SDL_GetError());
  if (info.subsystem != SDL_SYSWM_X11) return error("the window system takes no input region from this program");
  Display* d = info.info.x11.display;
  int event_base = 0, error_base = 0;
  if (!XShapeQueryExtension(d, &event_base, &error_base)) return error("the X server has no SHAPE extension");
  // No rectangles: the window takes no pointer input at all.
  XShapeCombineRectangles(d, info.info.x11.window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  XFlush(d);
  return {};
}

}  // namespace zarn
