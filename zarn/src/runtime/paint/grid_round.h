#pragma once
// Rounding to whole steps of the paint grid, halves away from zero, without a library call:
// the walk rounds every element's edges, and a call per edge costs more than the arithmetic.
// Gives exactly what std::round gives for every float, signed zeros and NaN included.
#include <cmath>
#include <cstdint>

namespace zarn {

inline float grid_round(float v) {
  const float a = std::fabs(v);
  // From 2^23 on every float is whole; NaN fails the test and comes back as it is.
  if (!(a < 8388608.0f)) return v;
  const float whole = static_cast<float>(static_cast<int32_t>(a));
  // Exact: below 2^23 the fraction of a float is itself a float.
  const float r = a - whole >= 0.5f ? whole + 1.0f : whole;
  return std::copysign(r, v);
}

}  // namespace zarn
