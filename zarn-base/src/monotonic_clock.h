#pragma once
// A clock that never steps: for intervals that must not flip when the wall clock is set.
#include <chrono>
#include <cstdint>

namespace zarn {

// Milliseconds on the steady clock, counted from 1 so that 0 can stand for "never".
inline uint64_t monotonic_ms() {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return (ms > 0 ? static_cast<uint64_t>(ms) : 0) + 1;
}

}  // namespace zarn
