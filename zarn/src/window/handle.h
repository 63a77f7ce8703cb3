#pragma once
// The application's handle on its window, shared with its own threads. Until the event loop
// exists the handle is unbound and queues what is asked of it; the windowed host build binds
// it, which sends the queued requests in order.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "zarn/src/window/loop_proxy.h"

namespace zarn {

// Called once: gives the loop event of the request for the bound loop.
using QueuedWindowRequest = std::function<WakeEvent(const LoopProxy&, uint32_t app)>;

struct WindowHandleUnbound {
  std::vector<QueuedWindowRequest> queued;
};
struct WindowHandleBound {
  LoopProxy proxy;
  uint32_t app = 0;
};

struct WindowHandleShared {
  std::mutex lock;
  std::variant<WindowHandleUnbound, WindowHandleBound> state;
  std::string name;                  // the application's
  std::atomic<uint32_t> status{0};   // cleared by the host at each show
};
using WindowHandle = std::shared_ptr<WindowHandleShared>;

WindowHandle window_handle_new(std::string name);

// Sends the request at once when bound; queues it otherwise.
void window_handle_request(const WindowHandle& handle, QueuedWindowRequest request);

// Binds the handle to the loop: the queued requests are sent in order (an event the loop
// refuses is dropped), then the proxy and index replace the earlier state.
void window_handle_bind(const WindowHandle& handle, const LoopProxy& proxy, uint32_t app);

// The queued requests' events, in queue order, leaving the queue empty; none when bound.
// The requests are called outside the lock.
std::vector<WakeEvent> window_handle_take_queued(const WindowHandle& handle, const LoopProxy& proxy, uint32_t app);

// The handle is unbound and has queued requests.
bool window_handle_lock(const WindowHandle& handle);

}  // namespace zarn
