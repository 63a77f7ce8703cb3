#pragma once
// A gray mask's block drawn from its looked-up source words, and the count of its lit texels.
#include <cstddef>
#include <cstdint>

#include "zarn/src/render/cpu_boot/simd.h"

namespace zarn::cpu_boot {

#if defined(__x86_64__) || defined(__i386__)
// `src` the first row's words, `src_stride` words a row, n texels a row (at most 64), over
// `rows` frame rows `stride` bytes apart from dst; `room`: the pixels from dst in the tile,
// `before`: those of the tile left of dst. A blank texel's word is 0, which leaves its pixel as
// it was.
ZARN_AVX2 void sources_block8(uint8_t* dst, size_t stride, const uint32_t* src, uint32_t src_stride, uint32_t rows,
                              uint32_t n, uint32_t room, uint32_t before);

// The lit texels of columns [c0, c0 + n) of `rows` rows of lit bits.
__attribute__((target("avx2,popcnt"))) uint64_t lit_columns(const uint64_t* lit, uint32_t rows, uint32_t c0,
                                                            uint32_t n);
#endif

}  // namespace zarn::cpu_boot
