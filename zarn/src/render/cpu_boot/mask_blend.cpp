#include "zarn/src/render/cpu_boot/mask_blend.h"

#include <algorithm>

#include "zarn/src/render/cpu_boot/over.h"

namespace zarn::cpu_boot {

#if defined(__x86_64__) || defined(__i386__)
// The same stores as the glyph painter's texel by texel block: a spare lane's word is cleared.
ZARN_AVX2 void sources_block8(uint8_t* dst, size_t stride, const uint32_t* src, uint32_t src_stride, uint32_t rows,
                              uint32_t n, uint32_t room, uint32_t before) {
  if (n <= 8) {
    const __m256i keep = first_lanes(n);
    if (room >= 8) {
      for (uint32_t i = 0; i < rows; ++i, dst += stride, src += src_stride) {
        const __m256i s = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), keep);
        __m256i* q = reinterpret_cast<__m256i*>(dst);
        _mm256_storeu_si256(q, over8(_mm256_loadu_si256(q), s));
      }
      return;
    }
    if (before + room >= 8) {
      // By the tile's right edge: the eight pixels ending there, its texels moved up to their
      // lanes and the others' words cleared, stored whole. A masked store costs far more.
      const uint32_t shift = 8 - room;
      const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
      const __m256i from = _mm256_sub_epi32(lane, _mm256_set1_epi32(static_cast<int>(shift)));
      const __m256i kept = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(shift)), lane),
                                               _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(shift + n)), lane));
      uint8_t* at = dst - 4 * size_t{shift};
      for (uint32_t i = 0; i < rows; ++i, at += stride, src += src_stride) {
        const __m256i s = _mm256_and_si256(
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), from), kept);
        __m256i* q = reinterpret_cast<__m256i*>(at);
        _mm256_storeu_si256(q, over8(_mm256_loadu_si256(q), s));
      }
      return;
    }
    for (uint32_t i = 0; i < rows; ++i, dst += stride, src += src_stride)
      over8_at(dst, _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), keep), n);
    return;
  }
  const uint32_t tail = n & 7u;
  const __m256i keep = first_lanes(tail == 0 ? 8u : tail);
  if (n <= 16 && room >= 16) {
    // Two groups a row, both stored whole: the loop below with its choices made once.
    for (uint32_t i = 0; i < rows; ++i, dst += stride, src += src_stride) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
      const __m256i b = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 8)), keep);
      __m256i* q = reinterpret_cast<__m256i*>(dst);
      _mm256_storeu_si256(q, over8(_mm256_loadu_si256(q), a));
      _mm256_storeu_si256(q + 1, over8(_mm256_loadu_si256(q + 1), b));
    }
    return;
  }
  for (uint32_t i = 0; i < rows; ++i, dst += stride, src += src_stride) {
    for (uint32_t g = 0; g < n; g += 8) {
      __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + g));
      const uint32_t lanes = std::min(8u, n - g);
      if (lanes < 8) s = _mm256_and_si256(s, keep);
      over8_at(dst + 4 * g, s, g + 8 <= room ? 8u : lanes);
    }
  }
}

// Every processor with AVX2 counts bits in one instruction.
__attribute__((target("avx2,popcnt"))) uint64_t lit_columns(const uint64_t* lit, uint32_t rows, uint32_t c0,
                                                            uint32_t n) {
  const uint64_t cols = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
  uint64_t count = 0;
  for (uint32_t i = 0; i < rows; ++i) count += uint64_t(__builtin_popcountll((lit[i] >> c0) & cols));
  return count;
}

#endif

}  // namespace zarn::cpu_boot
