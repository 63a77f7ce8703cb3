#pragma once
// The one handle through which any thread hands work to the UI thread: state updates applied
// in posting order at the start of the next turn, the main window's pending requests, and the
// waker that makes the event loop run. Producers never touch the state; they post and wake.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarn {

using Waker = std::function<void()>;

enum class WindowRequest : uint8_t { Show, Hide };
// The window hold's pending request: none, off or on.
enum class HoldRequest : uint8_t { None, Off, On };
enum class WindowStateRequest : uint8_t { None, BringForward };

struct WindowRequests {
  std::optional<WindowRequest> window;
  HoldRequest hold = HoldRequest::None;
  WindowStateRequest window_state = WindowStateRequest::None;
};

template <class State>
struct AppUpdateQueue {
  // An update returns whether it changed the state.
  using Update = std::function<bool(State&)>;

  std::string title;
  std::mutex request_mutex;
  std::vector<Update> updates;
  WindowRequests requests;
  std::mutex waker_mutex;
  std::shared_ptr<const Waker> waker;
  // Written by the UI thread only: the runner has a main window. The tray reads it.
  std::atomic<bool> has_main_window{false};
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
  change_window_requests(q, [](WindowRequests& r) { r.window = WindowRequest::Show; });
}

// Also withdraws a pending request to turn the window hold on.
template <class State>
void request_window_hide(AppUpdateQueue<State>& q) {
  change_window_requests(q, [](WindowRequests& r) {
    r.window = WindowRequest::Hide;
    if (r.hold == HoldRequest::On) r.hold = HoldRequest::None;
  });
}

template <class State>
void reset_window_hold(AppUpdateQueue<State>& q) {
  change_window_requests(q, [](WindowRequests& r) { r.hold = HoldRequest::Off; });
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
