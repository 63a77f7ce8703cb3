#pragma once
// The painter's stage times: monotonic nanoseconds.
#include <chrono>
#include <cstdint>

namespace zarn::cpu_boot {

inline uint64_t now_ns() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace zarn::cpu_boot
