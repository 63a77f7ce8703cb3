// Where the windowed host's window goes: overlay placement, moves from the title bar, and the
// size and side requests of the view.
#include "zarn/src/app/host_parts.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn/src/platform/overlay_placement.h"
#include "zarn/src/platform/quit_state.h"
#include "zarn/src/platform/relaunch.h"
#include "zarn/src/platform/size_request.h"
#include "zarn/src/platform/x11_monitors.h"
#include "zarn/src/runtime/input/titlebar.h"
#include "zarn/src/runtime/popup/popup_menu.h"
#include "zarn/src/window/pacing.h"

namespace zarn {

// Places an overlay window on its monitor. X11 only: a Wayland compositor places
// windows itself. Nothing without a window, a target or a placement.
void overlay_window_place(WindowedHost& h) {
  if (h.wayland || !h.window || !h.overlay || std::holds_alternative<monitor_target::None>(h.overlay_monitor)) return;
  const std::vector<OverlayMonitor> monitors = x11_monitors(*h.window);
  const std::optional<size_t> at =
      overlay_monitor_choose(monitors, h.overlay_monitor, std::nullopt, x11_overlay_queries(*h.window));
  if (!at) return;
  const OverlayRect r = overlay_rect(monitors[*at], *h.overlay, native_window_logical_size(*h.window));
  native_window_set_inner_size(*h.window, r.size);
  native_window_move(*h.window, r.position[0], r.position[1]);
  // The size the window took (its limits may have changed the one asked for): a redraw at
  // another size places it again.
  h.overlay_placed = native_window_logical_size(*h.window);
  window_geometry_refresh(h);
}

// Replaces the overlay's target and placement and places the window at once.
void overlay_placement_set(WindowedHost& h, MonitorTarget target, std::optional<OverlayPlacement> placement) {
  h.overlay_monitor = std::move(target);
  h.overlay = std::move(placement);
  h.overlay_placed.reset();
  overlay_window_place(h);
}

// While the bar is held the window also follows on a short clock of its own: once the window
// moved under the pointer, the next motion comes at the window point the one before reported
// and goes unseen, so the motion events alone leave the window a step behind.
inline constexpr auto kWindowMoveFollow = std::chrono::milliseconds(8);

// The window's corner follows the pointer from where the move began.
void host_window_move_follow(WindowedHost& h) {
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
std::optional<std::array<int32_t, 2>> press_on_desktop(const WindowedHost& h,
                                                       const std::optional<std::array<int32_t, 2>>& corner) {
  if (const auto x11 = x11_last_press_root(); x11 && corner) return *x11;
  if (!corner || !h.window_cursor) return native_pointer_on_desktop(*h.window);
  return std::array<int32_t, 2>{(*corner)[0] + int32_t(std::lround((*h.window_cursor)[0])),
                                (*corner)[1] + int32_t(std::lround((*h.window_cursor)[1]))};
}

std::optional<WindowInstant> host_window_move_wake(const WindowedHost& h) {
  if (!h.window_move) return std::nullopt;
  return instant_add(std::chrono::steady_clock::now(), kWindowMoveFollow);
}

void host_window_move_tick(WindowedHost& h) {
  if (h.window_move && h.window && host_shown(h)) host_window_move_follow(h);
}

void host_title_bar_event(WindowedHost& h, const WindowEvent& event) {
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

// A request loop that keeps asking for closes, quits or minimizes stops here; the rest waits.
inline constexpr int kSideRequestPasses = 8;

void window_geometry_refresh(WindowedHost& h) {
  if (!h.window) return;
  const NativeGeometry g = native_window_geometry(*h.window, h.wayland);
  WindowSideRequests& r = h.rt->window_requests;
  r.inner_position.reset();
  if (g.inner_position) r.inner_position = std::array<int32_t, 2>{g.inner_position->x, g.inner_position->y};
  if (auto o = window_origin(g.inner_position, g.primary_monitor, g.scale)) r.origin = std::array<float, 2>{o->x, o->y};
}

// The runtime's size request: clamped to the window's limits and kept as the size the next
// window is made with; an open window takes it and moves only as far as keeps it on its monitor.
void window_size_request_apply(WindowedHost& h) {
  std::optional<RuntimeSizeRequest> asked = std::exchange(h.rt->window_requests.size, std::nullopt);
  if (!asked) return;
  WindowSpec ws;
  ws.min_size = h.spec.min_size;
  ws.max_size = h.spec.max_size;
  const LogicalSize min = window_min_size(ws, h.spec.second_size);
  std::optional<LogicalSize> size;
  if (asked->size) {
    size = size_request_clamp(LogicalSize{(*asked->size)[0], (*asked->size)[1]}, min, h.spec.max_size);
    h.size = *size;
  }
  if (!h.window) return;
  const NativeGeometry g = native_window_geometry(*h.window, h.wayland);
  if (size) {
    // The resize event this asks for is the host's own: it does not end the content's sizing.
    if (!(native_window_logical_size(*h.window) == *size)) h.input.awaited_resize = std::array<float, 2>{size->width, size->height};
    native_window_set_inner_size(*h.window, *size);
  }
  if (g.monitor && g.outer_position) {
    // Positions and sizes are in the desktop's units, which SDL's sizes already are.
    const ScreenPoint after = size ? outer_size_after(*size, 1.0f, g.outer_size, g.inner_size) : g.outer_size;
    if (auto to = resized_window_position(*g.outer_position, g.outer_size, after, *g.monitor, asked->center))
      native_window_move(*h.window, to->x, to->y);
  }
  window_geometry_refresh(h);
}

// The close, quit or restart a turn asked for.
void host_window_request_carry(WindowedHost& h, uint8_t request) {
  switch (request) {
    case kWindowRequestClose:
      host_window_close(h);
      break;
    case kWindowRequestQuit:
      h.proxy.send(WakeEvent{WakeKind::Quit, h.app, true, 0});
      break;
    case kWindowRequestRestart:
      // The restart happens when the loop exits with the hosts still open: this host ends,
      // and the run with it unless another window keeps it. Without a program to start again
      // the application stays.
      if (!relaunch_possible()) break;
      (void)quit_step(quit_event::Request{false, true});
      host_close_for_good(h);
      break;
    default:
      break;
  }
}

void window_side_requests_apply(WindowedHost& h, ActiveLoop& loop) {
  WindowSideRequests& r = h.rt->window_requests;
  r.title = request_merge_text(std::move(r.title), title_op::Take{});
  if (r.title.apply && h.window) native_window_set_title(*h.window, r.title.text);
  if (std::exchange(r.toggle_maximize, false) && host_shown(h)) native_window_toggle_maximized(*h.window);
  if (std::exchange(r.toggle_fullscreen, false) && host_shown(h)) native_window_toggle_fullscreen(*h.window);
  for (int pass = 0; pass < kSideRequestPasses; ++pass) {
    const bool minimize = minimize_consume(r);
    const uint8_t request = std::exchange(r.close_or_quit, kWindowRequestNone);
    if (request != kWindowRequestNone) {
      host_window_request_carry(h, request);
    } else if (minimize && host_shown(h) && !h.spec.window_flags.undecorated) {
      // An undecorated window has no button to bring it back from the task bar.
      native_window_minimize(*h.window);
    }
    if (h.lifecycle == WindowLifecycle::Closed || loop.exiting) {
      host_release_window_bound(h);
      return;
    }
    window_size_request_apply(h);
    // The window draws the open menu itself; one that just opened needs a frame to show.
    const bool had_menu = h.rt->popup_menus.open != nullptr;
    if (popup_menu_open(runtime_popup_view(*h.rt)) && !had_menu && host_shown(h)) {
      h.needs_draw = true;
      host_request_redraw(h);
    }
    if (r.close_or_quit == kWindowRequestNone && r.minimize != 1 && r.minimize != 3) break;
  }
}

}  // namespace zarn
