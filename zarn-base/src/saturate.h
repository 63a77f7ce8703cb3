#pragma once
// Float-to-integer conversions that never hit undefined behaviour: the value is truncated
// toward zero, NaN gives 0, and values beyond the range give the nearest limit.
#include <cmath>
#include <concepts>
#include <limits>

namespace zarn {

template <std::integral I, std::floating_point F>
constexpr I saturate_cast(F v) {
  if (v != v) return 0;
  // 2^digits is the first value past the top of the range, and exact in every float type.
  const F top = static_cast<F>(std::numeric_limits<I>::max() / 2 + 1) * F(2);
  if (v >= top) return std::numeric_limits<I>::max();
  if constexpr (std::is_signed_v<I>) {
    if (v < -top) return std::numeric_limits<I>::min();
  } else {
    if (v <= F(-1)) return 0;
  }
  return static_cast<I>(v);
}

// Rounds half away from zero, then converts with saturation.
template <std::integral I, std::floating_point F>
I round_saturate(F v) {
  return saturate_cast<I>(std::round(v));
}

}  // namespace zarn
