#pragma once
// The window's own title bar at work: right after the runtime took a primary press, a press on
// the bar starts moving the window with the pointer and a double press toggles maximization.
// The move follows the pointer until the primary button is released. Where the desktop can't
// tell where the pointer is (Wayland), the window stays, with one log line.
// Included at the end of windowed_host.h, which declares them.
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <variant>

#include "zarn-base/src/log.h"
#include "zarn/src/app/windowed_host.h"
#include "zarn/src/platform/x11_monitors.h"
#include "zarn/src/runtime/input/titlebar.h"
#include "zarn/src/window/window_move.h"

namespace zarn {

// While the bar is held the window also follows on a short clock of its own: once the window
// moved under the pointer, the next motion comes at the window point the one before reported
// and goes unseen, so the motion events alone leave the window a step behind.
inline constexpr auto kWindowMoveFollow = std::chrono::milliseconds(8);

// The window's corner follows the pointer from where the move began.
template <class State>
void host_window_move_follow(WindowedHost<State>& h) {
  if (const auto pointer = native_pointer_on_desktop(*h.window)) {
    const auto to = window_move_target(*h.window_move, *pointer);
    if (native_window_position(*h.window) == to) return;
    native_window_move(*h.window, to[0], to[1]);
    // The pointer's last place in the window was taken before the window moved under it.
    h.window_cursor.reset();
  }
}

// Where the pointer was on the desktop when it pressed: the window's corner plus the press's
// place in the window. A busy window takes its press late, when the pointer may have gone on, so
// the desktop pointer asked now would leave out the steps made since.
template <class State>
std::optional<std::array<int32_t, 2>> press_on_desktop(const WindowedHost<State>& h,
                                                       const std::optional<std::array<int32_t, 2>>& corner) {
  if (const auto x11 = x11_last_press_root(); x11 && corner) return *x11;
  if (!corner || !h.window_cursor) return native_pointer_on_desktop(*h.window);
  return std::array<int32_t, 2>{(*corner)[0] + int32_t(std::lround((*h.window_cursor)[0])),
                                (*corner)[1] + int32_t(std::lround((*h.window_cursor)[1]))};
}

template <class State>
std::optional<WindowInstant> host_window_move_wake(const WindowedHost<State>& h) {
  if (!h.window_move) return std::nullopt;
  return instant_add(std::chrono::steady_clock::now(), kWindowMoveFollow);
}

template <class State>
void host_window_move_tick(WindowedHost<State>& h) {
  if (h.window_move && h.window && host_shown(h)) host_window_move_follow(h);
}

template <class State>
void host_title_bar_event(WindowedHost<State>& h, const WindowEvent& event) {
  if (const auto* m = std::get_if<window_event::MouseInput>(&event); m && m->button == window_event::MouseButton::Primary) {
    if (!m->pressed) {
      // The window moved under the pointer, so a last motion can arrive at the window point the
      // one before reported and go unseen: the release puts the window where the pointer is.
      if (h.window_move && host_shown(h)) host_window_move_follow(h);
      h.window_move.reset();
      return;
    }
    const std::optional<bool> result = titlebar_result_take(h.rt->titlebar);
    if (!result || !host_shown(h)) return;
    h.window_move.reset();
    if (*result) {
      native_window_toggle_maximized(*h.window);
      return;
    }
    const auto corner = native_window_position(*h.window);
    const auto pointer = press_on_desktop(h, corner);
    if (!pointer || !corner) {
      if (!std::exchange(h.window_move_refused, true)) log("this desktop doesn't let the window move itself");
      return;
    }
    h.window_move = WindowMove{*pointer, *corner};
    h.overlay.reset();  // a window the user moves is no longer placed as an overlay
    return;
  }
  if (const auto* c = std::get_if<window_event::CursorMoved>(&event)) h.window_cursor = std::array<float, 2>{c->x, c->y};
  if (std::holds_alternative<window_event::CursorLeft>(event)) h.window_cursor.reset();
  if (!h.window_move || !std::holds_alternative<window_event::CursorMoved>(event) || !host_shown(h)) return;
  host_window_move_follow(h);
}

}  // namespace zarn
