#pragma once
// The rasterizer's wide code paths: AVX2 where the processor runs it, chosen once per process.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define ZARN_AVX2 __attribute__((target("avx2")))

namespace zarn::cpu_boot {
inline const bool kAvx2 = __builtin_cpu_supports("avx2") != 0;
}  // namespace zarn::cpu_boot
#endif
