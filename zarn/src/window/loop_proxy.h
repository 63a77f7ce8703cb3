#pragma once
// The event loop's user events and the sender any thread uses to post them. Per-application
// events name their host by its application index; the loop itself handles Present, Quit and
// Tick. Sending also wakes the loop.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace zarn {

enum class WakeKind : uint8_t {
  AppWake,      // the application's update queue has work
  RuntimeWake,  // work for the window's runtime finished elsewhere
  WindowRequest,
  Present,
  Quit,
  Tick,
  Accessibility,  // the accessibility bridge left requests or news for the window
};

struct WakeEvent {
  WakeKind kind = WakeKind::AppWake;
  uint32_t app = 0;    // per-application kinds
  bool close = false;  // Quit: close the hosts and end the loop
  uint64_t payload = 0;
};

bool wake_kind_is_per_app(WakeKind kind);

struct LoopChannel {
  std::mutex lock;
  std::deque<WakeEvent> events;
  std::function<void()> wake;  // makes the loop look at the channel; any thread
  bool closed = false;         // the loop has gone: sends are refused
};

struct LoopProxy {
  std::shared_ptr<LoopChannel> channel;

  // False when the loop has gone.
  bool send(WakeEvent event) const;
};

LoopProxy loop_proxy_new(std::function<void()> wake);
std::deque<WakeEvent> loop_proxy_take(const LoopProxy& proxy);
void loop_proxy_close(const LoopProxy& proxy);

}  // namespace zarn
