#pragma once
// Native windows over SDL2, as the window hosts use them. UI thread only. SDL has no redraw
// request: asking for one marks the window, and the loop delivers one redraw event per marked
// window at the end of the iteration's events.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/platform/attributes.h"
#include "zarn/src/platform/size_request.h"

struct SDL_Window;

namespace zarn {

struct NativeWindow {
  SDL_Window* window = nullptr;
  uint32_t id = 0;
};

// Windows are made for Vulkan surfaces; where SDL can't load Vulkan the window is made without,
// and making its surface then fails with SDL's reason.

Result<NativeWindow> native_window_create(const WindowAttributes& attributes);
void native_window_destroy(NativeWindow& w);

void native_window_request_redraw(const NativeWindow& w);
// The windows asked to redraw since the last call, each once, in asking order.
std::vector<uint32_t> native_redraws_take();
bool native_redraws_pending();

void native_window_show(const NativeWindow& w, bool focus);
void native_window_hide(const NativeWindow& w);
void native_window_restore(const NativeWindow& w);
void native_window_focus(const NativeWindow& w);
// Asks the desktop to draw the user's eye to the window, briefly, without taking the focus.
void native_window_request_attention(const NativeWindow& w);
void native_window_minimize(const NativeWindow& w);
// The outer corner, in desktop pixels; Wayland windows can't be placed and ignore it.
void native_window_move(const NativeWindow& w, int32_t x, int32_t y);
// The inner size, in logical pixels.
void native_window_set_inner_size(const NativeWindow& w, LogicalSize size);
// A window that can't be resized is left as it is, with one log line.
void native_window_toggle_maximized(const NativeWindow& w);
// The pointer in desktop pixels, and the window's outer corner; none where the platform can't
// tell (Wayland). On X11 the pointer is asked of the server each time: SDL's own answer can
// lag behind synthetic or fast moves.
std::optional<std::array<int32_t, 2>> native_pointer_on_desktop(const NativeWindow& w);
std::optional<std::array<int32_t, 2>> native_window_position(const NativeWindow& w);
void native_window_toggle_fullscreen(const NativeWindow& w);

// Where the window is, in desktop pixels: its inner corner (none where the platform can't
// tell, on Wayland), its outer corner and sizes with the frame, its monitor and the primary one.
struct NativeGeometry {
  std::optional<WindowPosition> inner_position;
  std::optional<ScreenPoint> outer_position;
  ScreenPoint outer_size;
  ScreenPoint inner_size;
  std::optional<ScreenRect> monitor;
  std::optional<WindowPosition> primary_monitor;
  float scale = 1;
};
NativeGeometry native_window_geometry(const NativeWindow& w, bool wayland);

bool native_window_visible(const NativeWindow& w);
bool native_window_minimized(const NativeWindow& w);
// The input method for typing into the window, started when a field may use it.
void native_window_text_input(const NativeWindow& w, bool allowed);
// Where the input method places its candidate window: x, y, width, height in window pixels.
void native_window_text_input_area(const NativeWindow& w, const std::array<float, 4>& area);
void native_window_set_title(const NativeWindow& w, const std::string& title);

// The drawable area in physical pixels, and in the desktop's logical units.
PhysicalSize native_window_inner_size(const NativeWindow& w);
LogicalSize native_window_logical_size(const NativeWindow& w);
// Physical pixels per logical unit, 1 when the window has no area yet.
float native_window_scale_factor(const NativeWindow& w);
bool native_window_has_focus(const NativeWindow& w);
// The refresh rate of the window's monitor in Hz; 0 when the platform doesn't tell.
double native_window_refresh_rate(const NativeWindow& w);

}  // namespace zarn
