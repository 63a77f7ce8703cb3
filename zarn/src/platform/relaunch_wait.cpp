#include "zarn/src/platform/relaunch_wait.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "zarn-base/src/number_text.h"
#include "zarn-base/src/unicode_text.h"

namespace zarn {

void relaunch_wait_on(std::string_view value, std::chrono::nanoseconds limit) {
  if (!utf8_valid(value)) return;
  auto pid = read_u32_decimal(value);
  if (!pid || *pid == static_cast<uint32_t>(::getpid())) return;
  const std::string proc = "/proc/" + std::to_string(*pid);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    struct stat st {};
    if (::stat(proc.c_str(), &st) != 0) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

void relaunch_wait() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (const char* value = std::getenv("ZARN_RELAUNCH_AFTER"))
      relaunch_wait_on(value, std::chrono::seconds(10));
  });
}

}  // namespace zarn
