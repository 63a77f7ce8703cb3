/*
 * Posted updates and changed window requests are stored under request_mutex, and the waker is
 * called once that lock is dropped. The consumer swaps out whole batches, so it works on them
 * without a lock. The waker and the last error have mutexes of their own, and no function here
 * holds two at once.
 */
#include "zarn/src/app_queue/update_queue.h"

#include <utility>

namespace zarn {

void app_wake(UpdateQueue& q) {
  std::shared_ptr<const Waker> w;
  {
    std::lock_guard lock(q.waker_mutex);
    // The copied pointer keeps this waker alive through the call below, even if app_install_waker
    // replaces it meanwhile.
    w = q.waker;
  }
  if (w && *w) (*w)();
}

void app_update_post(UpdateQueue& q, UpdateQueue::Update update) {
  {
    std::lock_guard lock(q.request_mutex);
    q.updates.push_back(std::move(update));
  }
  app_wake(q);
}

UpdatePoster update_poster(const std::shared_ptr<UpdateQueue>& q) {
  // A strong pointer would keep the queue alive as long as a copy of the poster exists. Once the
  // queue is gone, an update is dropped silently.
  return [weak = std::weak_ptr<UpdateQueue>(q)](UpdateQueue::Update update) {
    if (auto locked = weak.lock()) app_update_post(*locked, std::move(update));
  };
}

void app_install_waker(UpdateQueue& q, Waker waker) {
  {
    std::lock_guard lock(q.waker_mutex);
    q.waker = std::make_shared<const Waker>(std::move(waker));
  }
  app_wake(q);
}

std::vector<UpdateQueue::Update> app_updates_take(UpdateQueue& q) {
  std::lock_guard lock(q.request_mutex);
  // Leaves an empty vector behind, so an update posted while this batch runs lands in the next
  // one.
  return std::exchange(q.updates, {});
}

WindowRequests window_requests_take(UpdateQueue& q) {
  std::lock_guard lock(q.request_mutex);
  return std::exchange(q.requests, {});
}

bool has_pending(UpdateQueue& q) {
  std::lock_guard lock(q.request_mutex);
  const WindowRequests& r = q.requests;
  return !q.updates.empty() || r.window || r.overlay || r.move || !r.placements.empty() ||
         r.window_state != WindowStateRequest::None;
}

void change_window_requests(UpdateQueue& q, const std::function<void(WindowRequests&)>& change) {
  {
    std::lock_guard lock(q.request_mutex);
    // Runs with request_mutex held, which is not recursive: the change must not call a queue
    // function that locks it again.
    change(q.requests);
  }
  app_wake(q);
}

void request_window_show(UpdateQueue& q) {
  change_window_requests(q, [](WindowRequests& r) {
    r.window = WindowRequest::Show;
    // A token from an earlier Activate not yet taken must not outlive it: Activate with a token,
    // then Show, leaves a plain Show.
    r.activation_token.reset();
  });
}

void request_window_activate(UpdateQueue& q, std::optional<std::string> token) {
  change_window_requests(q, [&](WindowRequests& r) {
    r.window = WindowRequest::Activate;
    r.activation_token = std::move(token);
  });
}

void request_window_hide(UpdateQueue& q) {
  change_window_requests(q, [](WindowRequests& r) {
    r.window = WindowRequest::Hide;
    r.activation_token.reset();
    // A pending BringForward stays.
    if (r.window_state == WindowStateRequest::Minimize) r.window_state = WindowStateRequest::None;
  });
}

void request_window_placement(UpdateQueue& q, Placement placement) {
  // Placements add up, where most other requests overwrite the earlier one.
  change_window_requests(q, [&](WindowRequests& r) { r.placements.push_back(placement); });
}

void request_window_forward(UpdateQueue& q) {
  change_window_requests(q, [](WindowRequests& r) { r.window_state = WindowStateRequest::BringForward; });
}

void request_window_quit(UpdateQueue& q, uint8_t kind) {
  change_window_requests(q, [kind](WindowRequests& r) { r.quit = kind; });
}

void request_overlay_placement(UpdateQueue& q, MonitorTarget target, std::optional<OverlayPlacement> placement) {
  change_window_requests(q, [&](WindowRequests& r) {
    r.overlay = OverlayRequest{std::move(target), std::move(placement)};
    // The later request wins: a move asked before this call is dropped, one set after it stands
    // beside the overlay.
    r.move.reset();
  });
}

void request_redraw(UpdateQueue& q) {
  change_window_requests(q, [](WindowRequests& r) { r.redraw_wanted = true; });
}

void app_last_error_set(UpdateQueue& q, std::string error) {
  std::lock_guard lock(q.error_mutex);
  q.last_error = std::move(error);
}

void app_last_error_clear(UpdateQueue& q) {
  std::lock_guard lock(q.error_mutex);
  q.last_error.reset();
}

std::optional<std::string> app_last_error(UpdateQueue& q) {
  std::lock_guard lock(q.error_mutex);
  return q.last_error;
}

UpdateQueue::Update present_window_update(const std::shared_ptr<UpdateQueue>& handle) {
  return [weak = std::weak_ptr<UpdateQueue>(handle)](void*) {
    if (auto q = weak.lock()) {
      // Runs when the update is applied, by which time app_updates_take has released this lock. It
      // does not wake the loop; the request waits for the next window_requests_take.
      std::lock_guard lock(q->request_mutex);
      q->requests.window_state = WindowStateRequest::BringForward;
    }
    // The application's state is untouched, only the queue's request.
    return false;
  };
}

}  // namespace zarn
