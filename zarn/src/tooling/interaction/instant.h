#pragma once
// Monotonic instants of the telemetry and the millisecond arithmetic its records use.
#include <chrono>
#include <cstdint>

namespace zarn {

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
