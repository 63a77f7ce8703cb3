#pragma once
// The rasterizer's wide code paths: AVX2 where the processor runs it, chosen once per process.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define ZARN_AVX2 __attribute__((target("avx2")))

namespace zarn::cpu_boot {
inline const bool kAvx2 = __builtin_cpu_supports("avx2") != 0;
// Half-float conversions in hardware (F16C), which quantize_half uses where present.
inline const bool kHwHalf = __builtin_cpu_supports("f16c") != 0;
}  // namespace zarn::cpu_boot
#else
namespace zarn::cpu_boot {
inline constexpr bool kHwHalf = false;
}  // namespace zarn::cpu_boot
#endif
