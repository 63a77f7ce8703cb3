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

// The nanoseconds from `from` to `to`; none when the clock reads earlier.
inline uint64_t since(uint64_t from, uint64_t to) { return to > from ? to - from : 0; }

}  // namespace zarn::cpu_boot
