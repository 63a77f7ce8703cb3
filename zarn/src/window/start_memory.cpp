#include "zarn/src/window/start_memory.h"

#include <atomic>
#include <chrono>

#include "zarn-base/src/allocator.h"

namespace zarn {

namespace {

using namespace std::chrono_literals;

// The compiles the first frames start end within about this long after them.
constexpr auto kStartUpReturn = 1s;

// The process's first present, in steady-clock ticks; 0 before it.
std::atomic<WindowInstant::rep> g_first_present{0};
std::atomic<bool> g_start_up_released{false};

}  // namespace

void window_memory_presented(WindowInstant now) {
  WindowInstant::rep none = 0;
  if (g_first_present.compare_exchange_strong(none, now.time_since_epoch().count()))
    allocator_return_pages_at_once(true);
}

void window_memory_frame(WindowInstant now, bool resting) {
  const WindowInstant::rep first = g_first_present.load();
  if (first == 0) return;
  const bool start_up = now - WindowInstant(WindowInstant::duration(first)) < kStartUpReturn;
  allocator_return_pages_at_once(resting || start_up);
  if (resting && !g_start_up_released.exchange(true)) allocator_release_free_pages();
}

}  // namespace zarn
