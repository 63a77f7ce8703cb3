#include "zarn/src/platform/sdl_window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <utility>
#include <cmath>

#include "zarn/src/window/title.h"

namespace zarn {
namespace {

std::vector<uint32_t>& redraws() {
  static std::vector<uint32_t> ids;
  return ids;
}

int px(float v) { return std::max(1, static_cast<int>(std::lround(std::clamp(v, 1.0f, 32768.0f)))); }

}  // namespace

Result<NativeWindow> native_window_create(const WindowAttributes& a) {
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (a.flags.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (a.flags.undecorated) flags |= SDL_WINDOW_BORDERLESS;
  if (a.flags.always_on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  int w = px(a.inner_size.width), h = px(a.inner_size.height);
  if (a.physical_size) {
    w = static_cast<int>(std::max<uint32_t>(1, a.physical_size->width));
    h = static_cast<int>(std::max<uint32_t>(1, a.physical_size->height));
  }
  SDL_Window* window =
      SDL_CreateWindow(window_title_clean(a.title).c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
  if (!window) return error(SDL_GetError());
  SDL_SetWindowMinimumSize(window, std::min(px(a.min_size.width), w), std::min(px(a.min_size.height), h));
  if (a.max_size) {
    const int mw = std::isfinite(a.max_size->width) ? px(a.max_size->width) : 32768;
    const int mh = std::isfinite(a.max_size->height) ? px(a.max_size->height) : 32768;
    SDL_SetWindowMaximumSize(window, mw, mh);
  }
  NativeWindow nw{window, SDL_GetWindowID(window)};
  if (a.visible) native_window_show(nw, a.active);
  return nw;
}

void native_window_destroy(NativeWindow& w) {
  if (!w.window) return;
  auto& ids = redraws();
  ids.erase(std::remove(ids.begin(), ids.end(), w.id), ids.end());
  SDL_DestroyWindow(w.window);
  w = {};
}

void native_window_request_redraw(const NativeWindow& w) {
  auto& ids = redraws();
  if (w.window && std::find(ids.begin(), ids.end(), w.id) == ids.end()) ids.push_back(w.id);
}

std::vector<uint32_t> native_redraws_take() { return std::exchange(redraws(), {}); }

bool native_redraws_pending() { return !redraws().empty(); }

void native_window_show(const NativeWindow& w, bool focus) {
  SDL_ShowWindow(w.window);
  if (focus) SDL_RaiseWindow(w.window);
}

void native_window_hide(const NativeWindow& w) { SDL_HideWindow(w.window); }
void native_window_restore(const NativeWindow& w) { SDL_RestoreWindow(w.window); }
void native_window_focus(const NativeWindow& w) { SDL_RaiseWindow(w.window); }
void native_window_minimize(const NativeWindow& w) { SDL_MinimizeWindow(w.window); }
void native_window_move(const NativeWindow& w, int32_t x, int32_t y) { SDL_SetWindowPosition(w.window, x, y); }

bool native_window_visible(const NativeWindow& w) {
  return w.window && (SDL_GetWindowFlags(w.window) & SDL_WINDOW_SHOWN) != 0 &&
         (SDL_GetWindowFlags(w.window) & SDL_WINDOW_HIDDEN) == 0;
}

bool native_window_minimized(const NativeWindow& w) {
  return w.window && (SDL_GetWindowFlags(w.window) & SDL_WINDOW_MINIMIZED) != 0;
}

void native_window_set_title(const NativeWindow& w, const std::string& title) {
  SDL_SetWindowTitle(w.window, window_title_clean(title).c_str());
}

Status native_window_fill(const NativeWindow& w, uint8_t r, uint8_t g, uint8_t b) {
  SDL_Surface* s = SDL_GetWindowSurface(w.window);
  if (!s) return error(SDL_GetError());
  if (SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b)) != 0) return error(SDL_GetError());
  if (SDL_UpdateWindowSurface(w.window) != 0) return error(SDL_GetError());
  return {};
}

}  // namespace zarn
