#pragma once
// Stretches of a black shadow row whose bytes follow from bounds of the row's sums, so that
// their values are not worked out: beside the run (or around the centre of a row without one)
// the ceiling's byte, towards the shadow's ends byte 0.
#include <algorithm>
#include <cstdint>

#include "zarn/src/render/cpu_boot/raster.h"
#include "zarn/src/render/cpu_boot/shadow_shape.h"

namespace zarn::cpu_boot {

// The alpha byte a black shadow's value blends: fill alpha × value, × 255, clamped, to even.
inline uint32_t shadow_byte(float alpha, float value) {
  const float t = std::min(std::max(alpha * value * 255.0f, 0.0f), 255.0f);
  return static_cast<uint32_t>((t + 12582912.0f) - 12582912.0f);
}

#if defined(__x86_64__) || defined(__i386__)
// The plan's flat and zero columns, for a black fill of alpha `alpha` over the shadow's columns
// [x0, x1) (its run and ceiling byte already planned).
ZARN_AVX2 void plan_stretches(const ShadowShape& g, ShadowRowPlan& p, float alpha, uint32_t x0, uint32_t x1);
#endif

}  // namespace zarn::cpu_boot
