#pragma once
// Routing one event of a window to its runtime: positions and sizes from physical pixels to
// the runtime's points, pointer, wheel, keys, input method and focus to the input steps, and
// what the host has to do afterwards (redraw, close, switch the input method). The host keeps
// the little state these events feed; file drops are the host's own.
#include <array>
#include <cstdint>
#include <optional>

#include "zarn/src/clipboard/requests.h"
#include "zarn/src/runtime/forward.h"
#include "zarn/src/runtime/input/key_rules.h"
#include "zarn/src/window/focus_change.h"
#include "zarn/src/platform/window_event.h"

namespace zarn {

// One wheel line scrolls this many points.
inline constexpr float kWheelLinePoints = 40.0f;

struct WindowInputHost {
  uint32_t modifiers = 0;               // the window's modifier word
  bool secondary_from_primary = false;  // the primary press became a secondary one
  uint8_t draw_flags = 0;               // bit 0: the window system reports it occluded
  bool secure_text_focused = false;  // a secure field has the focus of a visible window
  bool ime_allowed = false;
  bool shown = false;
  bool minimized = false;
  float scale = 1;  // the native window's scale factor
  std::optional<std::array<float, 2>> awaited_resize;  // a size the host asked for, in points
};

struct RouteOutcome {
  bool redraw = false;
  bool close = false;
  bool became_visible = false;
  std::optional<bool> ime;  // switch the input method on or off
};

// The viewport from a resize: the user's, or one the host asked for (within a point of it).
void viewport_from_user_resize(Runtime& rt, float width, float height, float scale);
void viewport_from_own_resize(Runtime& rt, float width, float height, float scale);

RouteOutcome window_event_route(Runtime& rt, WindowInputHost& host, const WindowEvent& event, ClipboardPort& port,
                                const WindowFocusHandler* focus_handler = nullptr);

// After each frame: whether a secure field has the focus of the focused window, and the input
// method's switch when its allowance changed (focus moved into or out of a secure field
// within the window); none when it stays as it is.
std::optional<bool> window_input_sync(Runtime& rt, WindowInputHost& host, bool window_focused);

}  // namespace zarn
