#pragma once
// Small numeric helpers shared by the CPU rasterizer: colour arithmetic on Vec4,
// saturating float-to-integer conversions and the tile grid constants.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "zarn/src/instance/instance.h"

namespace zarn::cpu_boot {

inline constexpr uint32_t kTileW = 64;
inline constexpr uint32_t kTileH = 32;

struct V2 {
  float x = 0, y = 0;
};

// Whether two values are the same bit for bit (a NaN the same as itself, −0 not 0).
inline bool same_bits(const Vec4& a, const Vec4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// min(max(v, lo), hi); a NaN v gives lo. Comparisons rather than fmin/fmax, which
// are library calls on the baseline x86-64 target.
inline float clampf(float v, float lo, float hi) {
  const float m = v > lo ? v : lo;
  return m < hi ? m : hi;
}
// fmax/fmin as comparisons: a NaN operand gives the other one. Zero signs may differ from
// the library's, so only for results that go on to whole pixels.
inline float max_num(float a, float b) { return (a >= b || b != b) ? a : b; }
inline float min_num(float a, float b) { return (a <= b || b != b) ? a : b; }
// std::floor and std::ceil by truncation, for results that go on to whole pixels: the same
// value for every input (NaN, infinities and |v| ≥ 2^23 come back as they are) but for the
// sign of a zero result.
inline float floor_px(float v) {
  if (!(std::fabs(v) < 8388608.0f)) return v;
  const float t = static_cast<float>(static_cast<int32_t>(v));
  return t > v ? t - 1.0f : t;
}
inline float ceil_px(float v) {
  if (!(std::fabs(v) < 8388608.0f)) return v;
  const float t = static_cast<float>(static_cast<int32_t>(v));
  return t < v ? t + 1.0f : t;
}
// A whole number of magnitude below 2^22: v == floor(v) there, tested by truncation (a
// library call is not needed; NaN and infinities fail the bound).
inline bool whole_small(float v) {
  return std::fabs(v) < 4194304.0f && static_cast<float>(static_cast<int32_t>(v)) == v;
}
inline float length2(float x, float y) { return std::sqrt(x * x + y * y); }

inline Vec4 mul4(const Vec4& c, float k) { return {c.x * k, c.y * k, c.z * k, c.w * k}; }
inline Vec4 add4(const Vec4& a, const Vec4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
// a × (1 − t) + b × t, per channel.
inline Vec4 mix4(const Vec4& a, const Vec4& b, float t) { return add4(mul4(a, 1.0f - t), mul4(b, t)); }
// Exactly zero in all four channels; a NaN channel counts as non-zero.
inline bool is_clear(const Vec4& c) { return c.x == 0.0f && c.y == 0.0f && c.z == 0.0f && c.w == 0.0f; }

// Negative and NaN give 0, values beyond the range give its maximum; otherwise truncation.
inline uint32_t sat_u32(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967295.0f) return 4294967295u;
  return static_cast<uint32_t>(v);
}
inline uint32_t sat_u32(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(v);
}
// The first pixel row at or below a position: negative and NaN give row 0.
inline uint32_t break_row(float v) { return sat_u32(v > 0.0f ? v : 0.0f); }
// NaN gives 0.
inline int32_t sat_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0f) return INT32_MIN;
  if (v >= 2147483647.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}
inline uint64_t sat_u64(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 18446744073709551615.0f) return UINT64_MAX;
  return static_cast<uint64_t>(v);
}

}  // namespace zarn::cpu_boot
