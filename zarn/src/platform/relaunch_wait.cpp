#include "zarn/src/platform/relaunch_wait.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "zarn-base/src/environment.h"
#include "zarn-base/src/number_text.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/platform/process_start.h"

namespace zarn {

void relaunch_wait_on(std::string_view value, std::chrono::nanoseconds limit) {
  if (!utf8_valid(value)) return;
  auto pid = read_u32_decimal(value);
  if (!pid || *pid == static_cast<uint32_t>(::getpid())) return;
  const auto old = static_cast<pid_t>(*pid);
  const auto first = process_start_ticks(old);
  const auto own = process_start_ticks(::getpid());
  if (!first || (own && *first > *own)) return;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (process_start_ticks(old) != first) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

void relaunch_wait() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* raw = std::getenv("ZARN_RELAUNCH_AFTER");
    if (!raw) return;
    const std::string value = raw;
    environment_unset("ZARN_RELAUNCH_AFTER");
    relaunch_wait_on(value, std::chrono::seconds(10));
  });
}

}  // namespace zarn
