#pragma once
// The wall clock as the application's records count it.
#include <chrono>
#include <cstdint>

namespace zarn {

// Milliseconds since 1970; 0 when the clock stands before it.
inline uint64_t wall_clock_ms() {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

}  // namespace zarn
