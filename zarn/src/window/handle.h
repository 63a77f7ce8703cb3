#pragma once
// The application's handle on its window, shared with its own threads. Until the event loop
// exists the handle is unbound and queues what is asked of it; the windowed host build binds
// it, which sends the queued requests in order.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn/src/app_queue/window_requests.h"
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
  // The native window while it exists (its X11 id; none on Wayland and without a window).
  std::optional<uint32_t> native_window;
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

// Asks the window to show, hide, close or come forward, from any thread: the loop applies it
// on the UI thread (a tool run at its next pump). The request rides in the event's payload.
void window_handle_ask(const WindowHandle& handle, WindowRequest request);

// The window's native id while it exists; set and cleared by the host around its window.
std::optional<uint32_t> window_handle_native_window(const WindowHandle& handle);
void window_handle_native_window_set(const WindowHandle& handle, std::optional<uint32_t> id);

}  // namespace zarn
