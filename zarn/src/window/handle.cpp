/*
 * Turns requests made to a window into wake events for its loop, holding them in a queue for as
 * long as no loop is bound. One lock guards both the unbound-or-bound state and the native window
 * id. The queue is emptied either by binding, which sends the events itself, or by taking them,
 * which hands the events to the caller.
 */
#include "zarn/src/window/handle.h"

#include <optional>
#include <utility>

namespace zarn {

WindowHandle window_handle_new(std::string name) {
  auto h = std::make_shared<WindowHandleShared>();
  h->name = std::move(name);
  return h;
}

void window_handle_request(const WindowHandle& handle, QueuedWindowRequest request) {
  std::optional<WindowHandleBound> bound;
  {
    std::lock_guard guard(handle->lock);
    if (auto* unbound = std::get_if<WindowHandleUnbound>(&handle->state)) {
      unbound->queued.push_back(std::move(request));
      return;
    }
    // The binding is copied out so that the request and the send both run after the lock is
    // released.
    bound = std::get<WindowHandleBound>(handle->state);
  }
  bound->proxy.send(request(bound->proxy, bound->app));
}

void window_handle_bind(const WindowHandle& handle, const LoopProxy& proxy, uint32_t app) {
  std::lock_guard guard(handle->lock);
  if (auto* unbound = std::get_if<WindowHandleUnbound>(&handle->state)) {
    // Draining under the lock keeps the order: a request arriving from another thread waits and is
    // sent after the queued ones. A queued request must not call into this handle, as the mutex is
    // not recursive.
    for (auto& request : std::exchange(unbound->queued, {})) (void)proxy.send(request(proxy, app));
  }
  handle->state = WindowHandleBound{proxy, app};
}

std::vector<WakeEvent> window_handle_take_queued(const WindowHandle& handle, const LoopProxy& proxy, uint32_t app) {
  std::vector<QueuedWindowRequest> taken;
  {
    std::lock_guard guard(handle->lock);
    // The handle stays unbound, so later requests queue again.
    if (auto* unbound = std::get_if<WindowHandleUnbound>(&handle->state)) taken = std::exchange(unbound->queued, {});
  }
  std::vector<WakeEvent> events;
  events.reserve(taken.size());
  for (auto& request : taken) events.push_back(request(proxy, app));
  return events;
}

bool window_handle_lock(const WindowHandle& handle) {
  std::lock_guard guard(handle->lock);
  const auto* unbound = std::get_if<WindowHandleUnbound>(&handle->state);
  return unbound && !unbound->queued.empty();
}

void window_handle_ask(const WindowHandle& handle, WindowRequest request) {
  window_handle_request(handle, [request](const LoopProxy&, uint32_t app) {
    return WakeEvent{WakeKind::WindowRequest, app, false, uint64_t(request)};
  });
}

std::optional<uint32_t> window_handle_native_window(const WindowHandle& handle) {
  std::lock_guard guard(handle->lock);
  return handle->native_window;
}

void window_handle_native_window_set(const WindowHandle& handle, std::optional<uint32_t> id) {
  std::lock_guard guard(handle->lock);
  handle->native_window = id;
}

}  // namespace zarn
