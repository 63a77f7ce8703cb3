#pragma once
// The one handle through which any thread hands work to the UI thread: state updates applied
// in posting order at the start of the next pump, the main window's pending requests, and the
// waker that makes the event loop run. Producers never touch the state; they post and wake.
// No application code, waker or loop call ever runs under one of the locks here.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn/src/shortcuts/service.h"
#include "zarn/src/tooling/virtual_desktop/placement.h"
#include "zarn/src/platform/overlay_placement.h"

namespace zarn {

struct NativeMenuState;

enum class WindowRequest : uint8_t { Show, Hide, Close, Activate };
enum class WindowStateRequest : uint8_t { None, BringForward, Minimize };

// Where an overlay window goes: the monitor it prefers and how it sits there; no
// placement leaves the window where it is.
struct OverlayRequest {
  MonitorTarget target;
  std::optional<OverlayPlacement> placement;
};

// Every member is taken and reset to its empty value in one piece.
struct WindowRequests {
  std::optional<WindowRequest> window;
  std::optional<OverlayRequest> overlay;
  std::optional<std::string> activation_token;  // with Activate only
  std::optional<WindowPosition> move;
  std::vector<Placement> placements;  // in asking order; only tool runs place windows
  bool redraw_wanted = false;
  WindowStateRequest window_state = WindowStateRequest::None;
  std::optional<uint8_t> quit;  // the kind of quit to start
};

template <class State>
struct AppUpdateQueue {
  // An update returns whether it changed the state.
  using Update = std::function<bool(State&)>;

  std::string title;
  std::mutex request_mutex;  // guards the updates and the requests as one unit
  std::vector<Update> updates;
  WindowRequests requests;
  std::mutex waker_mutex;
  std::shared_ptr<const Waker> waker;
  std::mutex error_mutex;
  std::optional<std::string> last_error;  // the window's last creation or fatal error
  // Written by the UI thread only: a window exists and is shown. The tray thread reads it.
  std::atomic<uint8_t> window_shown{0};
  // The global shortcuts asked for, their handlers and the installed service.
  std::shared_ptr<ShortcutShared> shortcuts = std::make_shared<ShortcutShared>();
  // The native menu's model; made when a run first sets its menu.
  std::shared_ptr<NativeMenuState> native_menu;
};

template <class State>
using AppHandle = std::shared_ptr<AppUpdateQueue<State>>;

// Calls the waker outside every lock; without a waker the updates wait for one.
template <class State>
void app_wake(AppUpdateQueue<State>& q) {
  std::shared_ptr<const Waker> w;
  {
    std::lock_guard lock(q.waker_mutex);
    w = q.waker;
  }
  if (w && *w) (*w)();
}

template <class State>
void app_update_post(AppUpdateQueue<State>& q, typename AppUpdateQueue<State>::Update update) {
  {
    std::lock_guard lock(q.request_mutex);
    q.updates.push_back(std::move(update));
  }
  app_wake(q);
}

// Replaces the waker, then wakes once so updates posted before it are applied at once.
template <class State>
void app_install_waker(AppUpdateQueue<State>& q, Waker waker) {
  {
    std::lock_guard lock(q.waker_mutex);
    q.waker = std::make_shared<const Waker>(std::move(waker));
  }
  app_wake(q);
}

template <class State>
std::vector<typename AppUpdateQueue<State>::Update> app_updates_take(AppUpdateQueue<State>& q) {
  std::lock_guard lock(q.request_mutex);
  return std::exchange(q.updates, {});
}

template <class State>
WindowRequests window_requests_take(AppUpdateQueue<State>& q) {
  std::lock_guard lock(q.request_mutex);
  return std::exchange(q.requests, {});
}

// Updates to apply, or a window request to carry out. A redraw wish or a quit
// alone does not count: the pump has nothing of the window's own to apply for them.
template <class State>
bool has_pending(AppUpdateQueue<State>& q) {
  std::lock_guard lock(q.request_mutex);
  const WindowRequests& r = q.requests;
  return !q.updates.empty() || r.window || r.overlay || r.move || !r.placements.empty() ||
         r.window_state != WindowStateRequest::None;
}

// Changes the window requests under the lock, then wakes the loop outside it.
template <class State, class F>
void change_window_requests(AppUpdateQueue<State>& q, F change) {
  {
    std::lock_guard lock(q.request_mutex);
    change(q.requests);
  }
  app_wake(q);
}

template <class State>
void request_window_show(AppUpdateQueue<State>& q) {
  change_window_requests(q, [](WindowRequests& r) {
    r.window = WindowRequest::Show;
    r.activation_token.reset();
  });
}

// Also withdraws a pending minimize: the window is going away anyway.
// Shows the window and gives it the focus, with the desktop's token when there is one.
template <class State>
void request_window_activate(AppUpdateQueue<State>& q, std::optional<std::string> token) {
  change_window_requests(q, [&](WindowRequests& r) {
    r.window = WindowRequest::Activate;
    r.activation_token = std::move(token);
  });
}

template <class State>
void request_window_hide(AppUpdateQueue<State>& q) {
  change_window_requests(q, [](WindowRequests& r) {
    r.window = WindowRequest::Hide;
    r.activation_token.reset();
    if (r.window_state == WindowStateRequest::Minimize) r.window_state = WindowStateRequest::None;
  });
}

// Where the window goes on the virtual displays of a tool run.
template <class State>
void request_window_placement(AppUpdateQueue<State>& q, Placement placement) {
  change_window_requests(q, [&](WindowRequests& r) { r.placements.push_back(placement); });
}

template <class State>
void request_window_forward(AppUpdateQueue<State>& q) {
  change_window_requests(q, [](WindowRequests& r) { r.window_state = WindowStateRequest::BringForward; });
}

template <class State>
void request_window_quit(AppUpdateQueue<State>& q, uint8_t kind) {
  change_window_requests(q, [kind](WindowRequests& r) { r.quit = kind; });
}

// Places the window as an overlay from now on (replacing the earlier placement); a move drops it.
template <class State>
void request_overlay_placement(AppUpdateQueue<State>& q, MonitorTarget target, std::optional<OverlayPlacement> placement) {
  change_window_requests(q, [&](WindowRequests& r) {
    r.overlay = OverlayRequest{std::move(target), std::move(placement)};
    r.move.reset();
  });
}

// The runtime's request hook: a poster wants a turn.
template <class State>
void request_redraw(AppUpdateQueue<State>& q) {
  change_window_requests(q, [](WindowRequests& r) { r.redraw_wanted = true; });
}

template <class State>
void app_last_error_set(AppUpdateQueue<State>& q, std::string error) {
  std::lock_guard lock(q.error_mutex);
  q.last_error = std::move(error);
}

template <class State>
void app_last_error_clear(AppUpdateQueue<State>& q) {
  std::lock_guard lock(q.error_mutex);
  q.last_error.reset();
}

template <class State>
std::optional<std::string> app_last_error(AppUpdateQueue<State>& q) {
  std::lock_guard lock(q.error_mutex);
  return q.last_error;
}

// The update that presents the main window (brings it forward) when the runner applies it.
template <class State>
typename AppUpdateQueue<State>::Update present_window_update(const AppHandle<State>& handle) {
  return [weak = std::weak_ptr<AppUpdateQueue<State>>(handle)](State&) {
    if (auto q = weak.lock()) {
      std::lock_guard lock(q->request_mutex);
      q->requests.window_state = WindowStateRequest::BringForward;
    }
    return false;
  };
}

}  // namespace zarn
