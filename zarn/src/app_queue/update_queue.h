#pragma once
// The one handle through which any thread hands work to the UI thread: state updates applied
// in posting order at the start of the next pump, the main window's pending requests, and the
// waker that makes the event loop run. Producers never touch the state; they post and wake.
// No application code, waker or loop call ever runs under one of the locks here.
// An update sees the application's state as an untyped pointer; app/update_queue.h types it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/app_queue/window_requests.h"
#include "zarn/src/shortcuts/service.h"

namespace zarn {

struct NativeMenuState;

struct UpdateQueue {
  // An update returns whether it changed the state.
  using Update = std::function<bool(void* state)>;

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

// Posts to the queue while it lives; holds it only weakly.
using UpdatePoster = std::function<void(UpdateQueue::Update)>;

// Calls the waker outside every lock; without a waker the updates wait for one.
void app_wake(UpdateQueue& q);
void app_update_post(UpdateQueue& q, UpdateQueue::Update update);
UpdatePoster update_poster(const std::shared_ptr<UpdateQueue>& q);
// Replaces the waker, then wakes once so updates posted before it are applied at once.
void app_install_waker(UpdateQueue& q, Waker waker);
std::vector<UpdateQueue::Update> app_updates_take(UpdateQueue& q);
WindowRequests window_requests_take(UpdateQueue& q);
// Updates to apply, or a window request to carry out. A redraw wish or a quit
// alone does not count: the pump has nothing of the window's own to apply for them.
bool has_pending(UpdateQueue& q);

// Changes the window requests under the lock, then wakes the loop outside it.
void change_window_requests(UpdateQueue& q, const std::function<void(WindowRequests&)>& change);
void request_window_show(UpdateQueue& q);
// Shows the window and gives it the focus, with the desktop's token when there is one.
void request_window_activate(UpdateQueue& q, std::optional<std::string> token);
// Also withdraws a pending minimize: the window is going away anyway.
void request_window_hide(UpdateQueue& q);
// Where the window goes on the virtual displays of a tool run.
void request_window_placement(UpdateQueue& q, Placement placement);
void request_window_forward(UpdateQueue& q);
void request_window_quit(UpdateQueue& q, uint8_t kind);
// Places the window as an overlay from now on (replacing the earlier placement); a move drops it.
void request_overlay_placement(UpdateQueue& q, MonitorTarget target, std::optional<OverlayPlacement> placement);
// The runtime's request hook: a poster wants a turn.
void request_redraw(UpdateQueue& q);

void app_last_error_set(UpdateQueue& q, std::string error);
void app_last_error_clear(UpdateQueue& q);
std::optional<std::string> app_last_error(UpdateQueue& q);

// The update that presents the main window (brings it forward) when the runner applies it.
UpdateQueue::Update present_window_update(const std::shared_ptr<UpdateQueue>& handle);

}  // namespace zarn
