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

namespace {

// over8 with the inverted alphas spread straight into 16-bit lanes, the blend's constants held
// by the caller: the same bytes.
struct Over8Held {
  __m256i ones, lo, hi, c127, m;
};

// Alpha bytes 3 and 7 (11 and 15) of each half into the 16-bit lanes of pixels 0 and 1 (2 and 3);
// then 127 and 0x8081 (scaled16's) in every 16-bit lane. Read from memory after every call.
constexpr char z = char(0x80);
alignas(32) constexpr char kSpread[2][32] = {
    {3, z, 3, z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z, 3, z, 3, z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z},
    {11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z, 11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z}};
alignas(32) constexpr uint16_t kScale[2][16] = {
    {127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127},
    {0x8081, 0x8081, 0x8081, 0x8081, 0x8081, 0x8081, 0x8081, 0x8081, 0x8081, 0x8081, 0x8081, 0x8081, 0x8081, 0x8081,
     0x8081, 0x8081}};

ZARN_AVX2 __attribute__((always_inline)) inline Over8Held over8_held() {
  return {_mm256_set1_epi32(-1), _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpread[0])),
          _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpread[1])),
          _mm256_load_si256(reinterpret_cast<const __m256i*>(kScale[0])),
          _mm256_load_si256(reinterpret_cast<const __m256i*>(kScale[1]))};
}

ZARN_AVX2 __attribute__((always_inline)) inline __m256i over8(__m256i old, __m256i src, const Over8Held& k) {
  const __m256i inv = _mm256_xor_si256(src, k.ones), zero = _mm256_setzero_si256();
  const __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(old, zero), _mm256_shuffle_epi8(inv, k.lo));
  const __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(old, zero), _mm256_shuffle_epi8(inv, k.hi));
  // scaled16's (t + 127) / 255.
  const __m256i qlo = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(lo, k.c127), k.m), 7);
  const __m256i qhi = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(hi, k.c127), k.m), 7);
  return _mm256_adds_epu8(_mm256_packus_epi16(qlo, qhi), src);
}

}  // namespace

ZARN_AVX2 void blend_mask_blits(const MaskBlit* blits, size_t count, const uint32_t* words, size_t stride) {
  for (const MaskBlit* b = blits; b != blits + count; ++b) {
    const bool held = b->n <= 4   ? b->room >= 4 || b->before + b->room >= 8
                      : b->n <= 8 ? b->room >= 8 || b->before + b->room >= 8
                                  : b->n <= 16 && b->room >= 16;
    if (!held) {
      sources_block8(b->dst, stride, words + b->src_at, b->w, b->rows, b->n, b->room, b->before);
      continue;
    }
    const Over8Held k = over8_held();
    const uint32_t* src = words + b->src_at;
    uint8_t* dst = b->dst;
    const size_t w = b->w;
    uint32_t rows = b->rows;
    if (b->n <= 4 && b->room >= 4) {
      // Four pixels or fewer a row, their group in the tile: two rows a blend, one a half. The
      // other lanes' words are cleared, which leaves their pixels as they were.
      const __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(b->n)),
                                              _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3));
      for (; rows >= 2; rows -= 2, dst += 2 * stride, src += 2 * w) {
        __m128i* q0 = reinterpret_cast<__m128i*>(dst);
        __m128i* q1 = reinterpret_cast<__m128i*>(dst + stride);
        const __m256i s = _mm256_and_si256(
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(src + w), reinterpret_cast<const __m128i*>(src)),
            keep);
        _mm256_storeu2_m128i(q1, q0, over8(_mm256_loadu2_m128i(q1, q0), s, k));
      }
      if (rows != 0) {
        __m128i* q = reinterpret_cast<__m128i*>(dst);
        const __m256i s = _mm256_and_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src))), keep);
        _mm_storeu_si128(q, _mm256_castsi256_si128(over8(_mm256_castsi128_si256(_mm_loadu_si128(q)), s, k)));
      }
      continue;
    }
    if (b->n <= 8 && b->room >= 8) {
      const __m256i keep = first_lanes(b->n);
      for (; rows != 0; --rows, dst += stride, src += w) {
        const __m256i s = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), keep);
        __m256i* q = reinterpret_cast<__m256i*>(dst);
        _mm256_storeu_si256(q, over8(_mm256_loadu_si256(q), s, k));
      }
      continue;
    }
    if (b->n <= 8) {
      // By the tile's right edge: sources_block8's eight pixels ending there.
      const uint32_t shift = 8 - b->room;
      const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
      const __m256i from = _mm256_sub_epi32(lane, _mm256_set1_epi32(static_cast<int>(shift)));
      const __m256i kept =
          _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(shift)), lane),
                              _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(shift + b->n)), lane));
      for (dst -= 4 * size_t{shift}; rows != 0; --rows, dst += stride, src += w) {
        const __m256i s = _mm256_and_si256(
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), from), kept);
        __m256i* q = reinterpret_cast<__m256i*>(dst);
        _mm256_storeu_si256(q, over8(_mm256_loadu_si256(q), s, k));
      }
      continue;
    }
    // Two groups a row, both in the tile.
    const __m256i keep = first_lanes(b->n - 8);
    for (; rows != 0; --rows, dst += stride, src += w) {
      const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
      const __m256i s1 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 8)), keep);
      __m256i* q = reinterpret_cast<__m256i*>(dst);
      _mm256_storeu_si256(q, over8(_mm256_loadu_si256(q), s0, k));
      _mm256_storeu_si256(q + 1, over8(_mm256_loadu_si256(q + 1), s1, k));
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
