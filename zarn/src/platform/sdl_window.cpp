/*
 * Creates SDL windows, changes them and reports their state. Creation builds a window hidden, sets
 * its limits, notes it for the loop's sleep and only then shows it; most later calls pass straight
 * to SDL by the window pointer, and queries read SDL's current state instead of a copy. The one
 * piece of state kept here is the list of window ids waiting for a redraw: requests add to it,
 * taking it empties it, and destroying a window removes its id.
 */
#include "zarn/src/platform/sdl_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn/src/platform/loop_sleep.h"
#include "zarn/src/platform/x11_monitors.h"
#include "zarn/src/platform/x11_visual.h"
#include "zarn/src/platform/title.h"

namespace zarn {
namespace {

// There is no lock around this list, so every function that touches it has to run on the UI
// thread.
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
  // A physical size, when given, replaces the logical one and skips px; just zero is raised, so 0
  // by 600 becomes 1 by 600.
  if (a.physical_size) {
    w = static_cast<int>(std::max<uint32_t>(1, a.physical_size->width));
    h = static_cast<int>(std::max<uint32_t>(1, a.physical_size->height));
  }
  const std::string title = window_title_clean(a.title);
  // A transparent window needs a visual with alpha on X11; without one it is made opaque.
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const std::optional<uint32_t> argb = a.flags.transparent && driver == "x11" ? x11_argb_visual() : std::nullopt;
  // SDL reads this hint while it creates a window, so it must be set before the call. The visual's
  // id goes as decimal text.
  if (argb) SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(*argb).c_str());
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                        flags | SDL_WINDOW_VULKAN);
  if (!window) window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
  // Cleared after both attempts and before the error return; otherwise the next window, even an
  // opaque one, would get the alpha visual too.
  if (argb) SDL_ResetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID);
  if (!window) return error(SDL_GetError());
  // The minimum is capped at the size just asked for, so it can't push the window larger: a
  // minimum width of 800 on a 640 wide window is set as 640.
  SDL_SetWindowMinimumSize(window, std::min(px(a.min_size.width), w), std::min(px(a.min_size.height), h));
  if (a.max_size) {
    // SDL takes both limits in one call, so an axis without a finite limit gets 32768, the same
    // ceiling as px: infinity by 600 becomes 32768 by 600.
    const int mw = std::isfinite(a.max_size->width) ? px(a.max_size->width) : 32768;
    const int mh = std::isfinite(a.max_size->height) ? px(a.max_size->height) : 32768;
    SDL_SetWindowMaximumSize(window, mw, mh);
  }
  NativeWindow nw{window, SDL_GetWindowID(window)};
  loop_sleep_note_window(nw);
  if (a.visible) native_window_show(nw, a.active);
  return nw;
}

void native_window_destroy(NativeWindow& w) {
  if (!w.window) return;
  auto& ids = redraws();
  // Without this, the next take would hand the loop the id of a window that no longer exists.
  ids.erase(std::remove(ids.begin(), ids.end(), w.id), ids.end());
  SDL_DestroyWindow(w.window);
  // The handle is emptied, so destroying it again does nothing. Other copies of the struct keep
  // the old pointer and must not be used any more.
  w = {};
}

void native_window_request_redraw(const NativeWindow& w) {
  auto& ids = redraws();
  // A window already marked keeps its place: asking for 3, 5 and 3 again leaves 3, 5.
  if (w.window && std::find(ids.begin(), ids.end(), w.id) == ids.end()) ids.push_back(w.id);
}

// The list is empty before the caller handles the ids, so a window that asks again while it is
// being drawn lands in the next batch.
std::vector<uint32_t> native_redraws_take() { return std::exchange(redraws(), {}); }

bool native_redraws_pending() { return !redraws().empty(); }

void native_window_show(const NativeWindow& w, bool focus) {
  SDL_ShowWindow(w.window);
  if (focus) SDL_RaiseWindow(w.window);
}

void native_window_hide(const NativeWindow& w) { SDL_HideWindow(w.window); }
void native_window_restore(const NativeWindow& w) { SDL_RestoreWindow(w.window); }
void native_window_focus(const NativeWindow& w) { SDL_RaiseWindow(w.window); }
void native_window_request_attention(const NativeWindow& w) { SDL_FlashWindow(w.window, SDL_FLASH_BRIEFLY); }
void native_window_minimize(const NativeWindow& w) { SDL_MinimizeWindow(w.window); }
void native_window_move(const NativeWindow& w, int32_t x, int32_t y) { SDL_SetWindowPosition(w.window, x, y); }

void native_window_set_inner_size(const NativeWindow& w, LogicalSize size) {
  SDL_SetWindowSize(w.window, px(size.width), px(size.height));
}

void native_window_toggle_maximized(const NativeWindow& w) {
  const uint32_t flags = SDL_GetWindowFlags(w.window);
  if (!(flags & SDL_WINDOW_RESIZABLE)) {
    log("the window can't be maximized; it stays as it is");
    return;
  }
  // The direction comes from SDL's flags and not from a remembered toggle, so a window maximized
  // by the desktop is restored as well.
  if (flags & SDL_WINDOW_MAXIMIZED)
    SDL_RestoreWindow(w.window);
  else
    SDL_MaximizeWindow(w.window);
}

std::optional<std::array<int32_t, 2>> native_pointer_on_desktop(const NativeWindow& w) {
  // SDL gives null while no video driver is running, and a string_view can't be built from null;
  // the empty name then falls through to SDL's global mouse state.
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver == "wayland") return std::nullopt;
  if (driver == "x11") return x11_pointer_root_position(w);
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  return std::array<int32_t, 2>{x, y};
}

std::optional<std::array<int32_t, 2>> native_window_position(const NativeWindow& w) {
  if (std::string_view(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") == "wayland") return std::nullopt;
  int x = 0, y = 0;
  SDL_GetWindowPosition(w.window, &x, &y);
  return std::array<int32_t, 2>{x, y};
}

void native_window_toggle_fullscreen(const NativeWindow& w) {
  // SDL_WINDOW_FULLSCREEN_DESKTOP contains the plain fullscreen bit, so this test is true for
  // either kind of fullscreen and both are left by the toggle.
  const bool full = (SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(w.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

NativeGeometry native_window_geometry(const NativeWindow& w, bool wayland) {
  NativeGeometry g;
  int pw = 0, ph = 0, lw = 0, lh = 0;
  SDL_GetWindowSizeInPixels(w.window, &pw, &ph);
  SDL_GetWindowSize(w.window, &lw, &lh);
  // 3840 pixels over 1920 logical units give 2. A width of zero on either side gives 1 instead of
  // a division by zero or a zero scale.
  g.scale = lw > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(lw) : 1.0f;
  int top = 0, left = 0, bottom = 0, right = 0;
  // Not every platform can tell the frame's size; with zero borders the outer size and corner
  // equal the inner ones.
  if (SDL_GetWindowBordersSize(w.window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  g.inner_size = ScreenPoint{static_cast<float>(lw), static_cast<float>(lh)};
  g.outer_size = ScreenPoint{static_cast<float>(lw + left + right), static_cast<float>(lh + top + bottom)};
  if (!wayland) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(w.window, &x, &y);
    g.inner_position = WindowPosition{x, y};
    // SDL's position is that of the content, so the frame is subtracted: content at 100, 130 with
    // a left border of 4 and a top one of 30 puts the outer corner at 96, 100.
    g.outer_position = ScreenPoint{static_cast<float>(x - left), static_cast<float>(y - top)};
  }
  SDL_Rect r{};
  // A negative index means SDL can't place the window on a display; the monitor then stays empty.
  if (const int display = SDL_GetWindowDisplayIndex(w.window); display >= 0 && SDL_GetDisplayBounds(display, &r) == 0)
    g.monitor = ScreenRect{static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w), static_cast<float>(r.h)};
  // SDL's display 0 is taken as the primary monitor, and just its corner is kept.
  if (SDL_GetNumVideoDisplays() > 0 && SDL_GetDisplayBounds(0, &r) == 0) g.primary_monitor = WindowPosition{r.x, r.y};
  return g;
}

bool native_window_visible(const NativeWindow& w) {
  return w.window && (SDL_GetWindowFlags(w.window) & SDL_WINDOW_SHOWN) != 0 &&
         (SDL_GetWindowFlags(w.window) & SDL_WINDOW_HIDDEN) == 0;
}

bool native_window_minimized(const NativeWindow& w) {
  return w.window && (SDL_GetWindowFlags(w.window) & SDL_WINDOW_MINIMIZED) != 0;
}

void native_window_text_input(const NativeWindow& w, bool allowed) {
  // SDL types text only through its input method, so key text must not wait for a field that
  // allows composing: a secure field, or keys typed with no field focused, still need their
  // characters. It is on whenever there is a window; fields refuse what they must not take.
  (void)allowed;
  // Text input is one switch for all of SDL, not one per window, so it is started only while it is
  // off.
  if (w.window && !SDL_IsTextInputActive()) SDL_StartTextInput();
}

void native_window_text_input_area(const NativeWindow& w, const std::array<float, 4>& a) {
  if (!w.window) return;
  // Width and height are at least 1, so a caret without width still makes a real rectangle: 10.4,
  // 20.6, 0, 18 becomes 10, 21, 1, 18.
  SDL_Rect r{int(std::lround(a[0])), int(std::lround(a[1])), std::max(1, int(std::lround(a[2]))),
             std::max(1, int(std::lround(a[3])))};
  SDL_SetTextInputRect(&r);
}

void native_window_set_title(const NativeWindow& w, const std::string& title) {
  SDL_SetWindowTitle(w.window, window_title_clean(title).c_str());
}

PhysicalSize native_window_inner_size(const NativeWindow& w) {
  if (!w.window) return {};
  int pw = 0, ph = 0;
  // The Vulkan query is meant for windows made with the Vulkan flag; one from the fallback
  // creation is measured in plain pixels.
  if (SDL_GetWindowFlags(w.window) & SDL_WINDOW_VULKAN)
    SDL_Vulkan_GetDrawableSize(w.window, &pw, &ph);
  else
    SDL_GetWindowSizeInPixels(w.window, &pw, &ph);
  // Negative values are cut to 0 before the cast, since -1 would turn into 4294967295.
  return {static_cast<uint32_t>(std::max(pw, 0)), static_cast<uint32_t>(std::max(ph, 0))};
}

LogicalSize native_window_logical_size(const NativeWindow& w) {
  if (!w.window) return {};
  int lw = 0, lh = 0;
  SDL_GetWindowSize(w.window, &lw, &lh);
  return {static_cast<float>(lw), static_cast<float>(lh)};
}

float native_window_scale_factor(const NativeWindow& w) {
  const LogicalSize l = native_window_logical_size(w);
  const PhysicalSize p = native_window_inner_size(w);
  // Guards the division and keeps the scale above zero; only widths count, so 2560 pixels over
  // 1280 units give 2.
  if (l.width <= 0 || p.width == 0) return 1.0f;
  return static_cast<float>(p.width) / l.width;
}

bool native_window_has_focus(const NativeWindow& w) {
  return w.window && (SDL_GetWindowFlags(w.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

double native_window_refresh_rate(const NativeWindow& w) {
  SDL_DisplayMode mode{};
  if (!w.window) return 0;
  const int display = SDL_GetWindowDisplayIndex(w.window);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  // SDL reports an unspecified rate as 0, which passes through as unknown; callers must check for
  // 0 before dividing by it to get a frame time.
  return mode.refresh_rate > 0 ? double(mode.refresh_rate) : 0.0;
}

}  // namespace zarn
