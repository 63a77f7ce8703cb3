/*
 * Converts single floats to IEEE 754 half-precision bits and back. f32_to_f16 picks the F16C
 * instruction on x86 processors that report it and the integer routine everywhere else. Both paths
 * clamp before rounding, so a finite or infinite input never yields a half infinity.
 */
#include "zarn/src/instance/half.h"

#include <bit>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZARN_HAVE_F16C_PATH 1
#endif

namespace zarn {

#ifdef ZARN_HAVE_F16C_PATH
namespace {
__attribute__((target("f16c"))) uint16_t f32_to_f16_hardware(float v) {
  // The hardware rounds past 65504 to infinity; the fade words saturate instead.
  if (v > 65504.0f) v = 65504.0f;
  // A NaN fails both comparisons and so reaches the conversion unclamped.
  if (v < -65504.0f) v = -65504.0f;
  return static_cast<uint16_t>(_cvtss_sh(v, _MM_FROUND_TO_NEAREST_INT));
}
}  // namespace

bool f16c_available() {
  static const bool yes = __builtin_cpu_supports("f16c");
  return yes;
}

uint16_t f32_to_f16(float v) { return f16c_available() ? f32_to_f16_hardware(v) : f32_to_f16_portable(v); }
#else
bool f16c_available() { return false; }
uint16_t f32_to_f16(float v) { return f32_to_f16_portable(v); }
#endif

uint16_t f32_to_f16_portable(float v) {
  if (std::isnan(v)) {
    // A quiet NaN that keeps the sign and the top mantissa bits.
    const uint32_t b = std::bit_cast<uint32_t>(v);
    return static_cast<uint16_t>(((b >> 16) & 0x8000u) | 0x7e00u | ((b >> 13) & 0x3ffu));
  }
  if (v > 65504.0f) v = 65504.0f;
  if (v < -65504.0f) v = -65504.0f;
  uint32_t bits = std::bit_cast<uint32_t>(v);
  uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
  uint32_t abs = bits & 0x7fffffffu;
  int32_t exp = static_cast<int32_t>(abs >> 23) - 127;
  uint32_t mant = abs & 0x7fffffu;
  if (abs == 0) return sign;
  if (exp >= -14) {
    // Normal half: 10 bits of mantissa, round the dropped 13 bits to nearest even.
    uint32_t h = (static_cast<uint32_t>(exp + 15) << 10) | (mant >> 13);
    uint32_t rest = mant & 0x1fffu;
    // A carry out of the mantissa moves into the exponent, which is the correct next half. It
    // cannot reach infinity, because the clamped maximum 65504 has no dropped bits.
    if (rest > 0x1000u || (rest == 0x1000u && (h & 1u))) ++h;
    return static_cast<uint16_t>(sign | h);
  }
  // Below 2^-25 a value is under half the smallest subnormal and rounds to a signed zero. Exactly
  // 2^-25 goes on and ties to even, also giving zero.
  if (exp < -25) return sign;
  // Subnormal half: value = m × 2^-24.
  mant |= 0x800000u;
  int shift = -exp - 14 + 13;  // 14 .. 24 at exp = -15 .. -25
  uint32_t h = mant >> shift;
  uint32_t rest = mant & ((1u << shift) - 1u);
  uint32_t halfway = 1u << (shift - 1);
  if (rest > halfway || (rest == halfway && (h & 1u))) ++h;
  return static_cast<uint16_t>(sign | h);
}

float f16_to_f32(uint16_t h) {
  uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
  uint32_t exp = (h >> 10) & 0x1fu;
  uint32_t mant = h & 0x3ffu;
  if (exp == 0) {
    float m = std::ldexp(static_cast<float>(mant), -24);
    return sign ? -m : m;
  }
  if (exp == 31) return std::bit_cast<float>(sign | 0x7f800000u | (mant << 13));
  // 112 is the bias difference 127 - 15: 0x3c00 has exponent 15, which becomes 127, giving 1.0.
  return std::bit_cast<float>(sign | ((exp + 112) << 23) | (mant << 13));
}

}  // namespace zarn
