#include "zarn/src/platform/wayland_display.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace zarn {

wl_display* native_window_wayland_display(const NativeWindow& w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!w.window || !SDL_GetWindowWMInfo(w.window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
  return info.info.wl.display;
}

}  // namespace zarn
