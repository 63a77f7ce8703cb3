#pragma once
// What the view asked of its window, carried to the platform after turns, pumps, window events
// and activations: the title, the maximize and full-screen toggles, a close, a quit or a restart,
// a minimize, a new inner size, and the pop-up menus, which the window draws itself.
// Also reads the window's place on the screen back into the runtime.
// Included at the end of windowed_host.h, which declares them.
#include <array>
#include <optional>

#include "zarn/src/app/windowed_host.h"
#include "zarn/src/runtime/popup/popup_menu.h"
#include "zarn/src/platform/size_request.h"

namespace zarn {

// A request loop that keeps asking for closes, quits or minimizes stops here; the rest waits.
inline constexpr int kSideRequestPasses = 8;

template <class State>
void window_geometry_refresh(WindowedHost<State>& h) {
  if (!h.window) return;
  const NativeGeometry g = native_window_geometry(*h.window, h.wayland);
  WindowSideRequests& r = h.rt->window_requests;
  r.inner_position.reset();
  if (g.inner_position) r.inner_position = std::array<int32_t, 2>{g.inner_position->x, g.inner_position->y};
  if (auto o = window_origin(g.inner_position, g.primary_monitor, g.scale)) r.origin = std::array<float, 2>{o->x, o->y};
}

// The runtime's size request: clamped to the window's limits and kept as the size the next
// window is made with; an open window takes it and moves only as far as keeps it on its monitor.
template <class State>
void window_size_request_apply(WindowedHost<State>& h) {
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
  if (size) native_window_set_inner_size(*h.window, *size);
  if (g.monitor && g.outer_position) {
    // Positions and sizes are in the desktop's units, which SDL's sizes already are.
    const ScreenPoint after = size ? outer_size_after(*size, 1.0f, g.outer_size, g.inner_size) : g.outer_size;
    if (auto to = resized_window_position(*g.outer_position, g.outer_size, after, *g.monitor, asked->center))
      native_window_move(*h.window, to->x, to->y);
  }
  window_geometry_refresh(h);
}

// The close, quit or restart a turn asked for.
template <class State>
void host_window_request_carry(WindowedHost<State>& h, uint8_t request) {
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

template <class State>
void window_side_requests_apply(WindowedHost<State>& h, ActiveLoop& loop) {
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
    if (popup_menu_open(*h.rt) && !had_menu && host_shown(h)) {
      h.needs_draw = true;
      host_request_redraw(h);
    }
    if (r.close_or_quit == kWindowRequestNone && r.minimize != 1 && r.minimize != 3) break;
  }
}

}  // namespace zarn
