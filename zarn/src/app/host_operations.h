#pragma once
// The windowed host's operations the loop calls around the window's life: closing the window
// (a close that hides on a window that hides on close), the host's exit and tear-down, the quit
// hook, the status the reopen decision reads and the reopen itself.
// Included at the end of windowed_host.h, which declares them.
#include <memory>
#include <utility>

#include "zarn-base/src/trace_marks.h"
#include "zarn/src/app/windowed_host.h"
#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/runtime/interaction/turn_services.h"
#include "zarn/src/runtime/popup/popup_menu.h"

namespace zarn {

// What goes with the window: its menus (their callbacks run cancelled) and the file dialogs it
// asked for, whose callbacks are answered Cancel.
template <class State>
void host_release_window_bound(WindowedHost<State>& h) {
  popup_menu_dismiss(*h.rt);
  popup_callbacks_drain(*h.rt);
  h.file_dialog.reset();  // its worker closes the desktop's dialog
  file_dialog_requests_take(*h.rt, h.rt->effects);
  file_dialogs_flush_closed(*h.rt);
}

template <class State>
void host_run_hook(WindowedHost<State>& h, const std::function<void(State&, Cx&)>& hook) {
  if (!hook) return;
  host_invoke_handler(*h.rt, [&](Cx& cx) { hook(*h.state, cx); });
}

// Which of the two closes: a Shown window always; a Hidden one or a window not shown yet only
// when closing doesn't just hide it; never a closed host.
template <class State>
bool host_close_applies(const WindowedHost<State>& h) {
  switch (h.lifecycle) {
    case WindowLifecycle::Shown: return true;
    case WindowLifecycle::Hidden: return !h.spec.hide_on_close;
    case WindowLifecycle::Unopened: return h.window && !h.spec.hide_on_close;
    case WindowLifecycle::Closed: return false;
  }
  return false;
}

// The user or the application closes the window. The exit hook sees every close, also one that
// only hides.
template <class State>
void host_window_close(WindowedHost<State>& h) {
  if (h.window) first_frame_note(h.first_frame, first_frame_event::Release{});
  if (!host_close_applies(h)) return;
  trace_mark("window.close");
  if (host_shown(h)) native_window_hide(*h.window);
  trace_mark("window.close.hidden");
  host_run_hook(h, h.spec.exit_hook);
  trace_mark("window.close.hooked");
  if (h.spec.hide_on_close) {
    host_hide_window(h);
    host_release_window_bound(h);
    return;
  }
  host_release_window_bound(h);
  trace_mark("window.hidden");
  host_close_for_good(h);
}

// A shown window comes to the front: out of the task bar, then the keyboard focus on X11; on
// Wayland, where a client can't take the focus, the user is asked to look. A hidden window
// stays hidden: showing it is a request of its own.
template <class State>
void host_bring_forward(WindowedHost<State>& h) {
  if (!host_shown(h)) return;
  if (native_window_minimized(*h.window)) native_window_restore(*h.window);
  if (h.wayland)
    native_window_request_attention(*h.window);
  else
    native_window_focus(*h.window);
}

// The loop closes the host: a window that hides on close and is hidden already stays so.
template <class State>
void host_exit(WindowedHost<State>& h) {
  if (!host_close_applies(h)) return;
  h.lifecycle = WindowLifecycle::Closed;
  h.closed = true;
  host_run_hook(h, h.spec.exit_hook);
  host_release_window_bound(h);
  host_publish_shown(h);
}

// What the loop releases before it drops the host; the state stays as it is.
template <class State>
void host_teardown(WindowedHost<State>& h) {
  host_release_window_bound(h);
  host_destroy_window(h);
}

template <class State>
void host_run_quit_hook(WindowedHost<State>& h) {
  if (!h.spec.quit_hook || h.lifecycle == WindowLifecycle::Closed) return;
  host_run_hook(h, h.spec.quit_hook);
  if (host_shown(h)) host_request_redraw(h);
}

template <class State>
HostWindowState host_status(const WindowedHost<State>& h) {
  HostWindowState s;
  const bool closed = h.lifecycle == WindowLifecycle::Closed;
  s.live = !closed;
  s.reopen_excluded = h.spec.reopen_excluded;
  s.backgrounded = h.lifecycle == WindowLifecycle::Hidden;
  s.background_order = s.backgrounded ? h.hidden_generation : 0;
  const bool open = host_shown(h);
  s.minimized = open && native_window_minimized(*h.window);
  const bool mapped = open && native_window_visible(*h.window);
  s.visible = mapped && !s.minimized;
  s.hidden = open && !s.visible;
  s.keeps_alive = !closed;
  return s;
}

// Runs the application's reopen hook as a host handler, after what was posted before it; what
// the hook posts or asks for is carried out at once. False when it did not run.
template <class State>
bool host_reopen(WindowedHost<State>& h, ActiveLoop& loop, bool visible_exists) {
  if (!h.spec.reopen_hook || h.lifecycle == WindowLifecycle::Closed) return false;
  host_pump(h, loop);
  if (h.closed) return false;
  bool answer = false;
  const bool frame = host_invoke_boxed_handler(*h.rt, [&](Cx&, double) {
    answer = h.spec.reopen_hook(*h.state, visible_exists);
    return true;  // the hook may have changed the state: the view is built again
  });
  host_pump(h, loop);
  if (frame && host_shown(h)) host_request_redraw(h);
  host_publish_shown(h);
  return answer;
}

}  // namespace zarn
