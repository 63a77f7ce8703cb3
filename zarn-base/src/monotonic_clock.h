#pragma once
// A clock that never steps: for intervals that must not flip when the wall clock is set, and the
// monotonic instants of the telemetry with the millisecond arithmetic its records use.
#include <chrono>
#include <cstdint>

namespace zarn {

// Milliseconds on the steady clock, counted from 1 so that 0 can stand for "never".
inline uint64_t monotonic_ms() {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return (ms > 0 ? static_cast<uint64_t>(ms) : 0) + 1;
}

using Instant = std::chrono::steady_clock::time_point;
using Nanos = std::chrono::nanoseconds;

inline Instant monotonic_now() { return std::chrono::steady_clock::now(); }

// A duration as (seconds + nanoseconds / 10^9) × 1000; 0 when negative.
inline double duration_ms(Nanos d) {
  if (d.count() < 0) return 0;
  int64_t ns = d.count();
  double secs = double(ns / 1'000'000'000);
  double frac = double(ns % 1'000'000'000) / 1e9;
  return (secs + frac) * 1000.0;
}

// Milliseconds from `from` to `to`; 0 when `to` is earlier.
inline double ms_between(Instant from, Instant to) { return duration_ms(to - from); }

}  // namespace zarn
