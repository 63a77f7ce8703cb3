#include "zarn/src/render/cpu_boot/mask_blend.h"

#include <algorithm>
#include <cstring>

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

constexpr int32_t kPageTexels = 2048;  // a page row's texels, and its rows

// Byte masks keeping the first n of eight bytes.
constexpr uint8_t kFirstLanes[8][8] = {{0},
                                       {255},
                                       {255, 255},
                                       {255, 255, 255},
                                       {255, 255, 255, 255},
                                       {255, 255, 255, 255, 255},
                                       {255, 255, 255, 255, 255, 255},
                                       {255, 255, 255, 255, 255, 255, 255}};

// The source words of eight texels. Loaded one by one: the gather instruction is slower
// than eight plain loads on the cores this runs on.
ZARN_AVX2 __attribute__((always_inline)) inline __m256i mask_sources8(const uint32_t* words, __m128i b8) {
  const uint64_t t = uint64_t(_mm_cvtsi128_si64(b8));
  __m128i lo = _mm_cvtsi32_si128(int(words[t & 0xff]));
  __m128i hi = _mm_cvtsi32_si128(int(words[(t >> 32) & 0xff]));
  lo = _mm_insert_epi32(lo, int(words[(t >> 8) & 0xff]), 1);
  hi = _mm_insert_epi32(hi, int(words[(t >> 40) & 0xff]), 1);
  lo = _mm_insert_epi32(lo, int(words[(t >> 16) & 0xff]), 2);
  hi = _mm_insert_epi32(hi, int(words[(t >> 48) & 0xff]), 2);
  lo = _mm_insert_epi32(lo, int(words[(t >> 24) & 0xff]), 3);
  hi = _mm_insert_epi32(hi, int(words[t >> 56]), 3);
  return _mm256_set_m128i(hi, lo);
}

// mask_sources8 of the eight texels from `texels`, lanes outside `keep` given source word 0:
// each texel is loaded as its own index, with no moves out of a vector.
ZARN_AVX2 __attribute__((always_inline)) inline __m256i mask_sources8_at(const uint32_t* words,
                                                                        const uint8_t* texels, __m256i keep) {
  __m128i lo = _mm_cvtsi32_si128(int(words[texels[0]]));
  __m128i hi = _mm_cvtsi32_si128(int(words[texels[4]]));
  lo = _mm_insert_epi32(lo, int(words[texels[1]]), 1);
  hi = _mm_insert_epi32(hi, int(words[texels[5]]), 1);
  lo = _mm_insert_epi32(lo, int(words[texels[2]]), 2);
  hi = _mm_insert_epi32(hi, int(words[texels[6]]), 2);
  lo = _mm_insert_epi32(lo, int(words[texels[3]]), 3);
  hi = _mm_insert_epi32(hi, int(words[texels[7]]), 3);
  return _mm256_and_si256(_mm256_set_m128i(hi, lo), keep);
}

// Texels [lo, hi) of a row over the frame pixels from dst, eight a step through the mask's
// source words; groups of blank texels are passed over. `room`: the pixels from dst that lie in
// the tile. A last group short of eight is blended whole where its spare lanes lie in the tile:
// their texels read 0, whose source word 0 leaves a pixel as it was. Returns the lit texels.
ZARN_AVX2 __attribute__((always_inline)) inline uint32_t mask_over8(uint8_t* dst, const uint8_t* row,
                                                                  uint64_t readable, uint32_t lo, uint32_t hi,
                                                                  uint32_t room, const uint32_t* words) {
  uint32_t lit = 0;
  for (uint32_t i = lo; i < hi; i += 8) {
    const uint32_t lanes = std::min(8u, hi - i);
    __m128i b8;
    if (i + 8 <= readable) {
      b8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + i));
      if (lanes < 8) b8 = _mm_and_si128(b8, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFirstLanes[lanes])));
    } else {
      uint8_t bytes[16] = {};
      std::memcpy(bytes, row + i, lanes);
      b8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
    }
    const uint32_t blank = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b8, _mm_setzero_si128()))) & 0xffu;
    if (blank == 0xffu) continue;
    lit += 8u - uint32_t(__builtin_popcount(blank));
    const bool whole_group = i - lo + 8 <= room;
    over8_at(dst + 4 * (i - lo), mask_sources8(words, b8), whole_group ? 8u : lanes);
  }
  return lit;
}


// One group of eight texels a row from `texels` over `rows` frame rows from dst: texels outside
// `take` read 0; `kStore` pixels are written a row (0: `store` of them). The store's width is a
// template constant so that the loop makes no choice of it. Returns the lit texels.
template <uint32_t kStore>
ZARN_AVX2 __attribute__((always_inline)) inline uint64_t mask_column8(uint8_t* dst, size_t stride,
                                                                     const uint8_t* texels, uint32_t rows,
                                                                     __m128i take, __m256i lanes_kept,
                                                                     const uint32_t* words, uint32_t store = 8) {
  uint64_t lit = 0;
  for (uint32_t i = 0; i < rows; ++i, dst += stride, texels += kPageTexels) {
    const __m128i b8 = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels)), take);
    const uint32_t blank = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b8, _mm_setzero_si128()))) & 0xffu;
    if (blank == 0xffu) continue;
    lit += 8u - uint32_t(__builtin_popcount(blank));
    over8_at(dst, mask_sources8_at(words, texels, lanes_kept), kStore == 8 ? 8u : store);
  }
  return lit;
}

}  // namespace

// mask_over8 of `rows` neighbouring rows: frame rows `stride` bytes apart, page rows a page side
// apart; `readable` is the first row's. Returns the lit texels.
ZARN_AVX2 uint64_t mask_block8(uint8_t* dst, size_t stride, const uint8_t* row, uint64_t readable, uint32_t rows,
                               uint32_t lo, uint32_t hi, uint32_t room, const uint32_t* words) {
  uint64_t lit = 0;
  if (rows > 0 && hi > lo && hi - lo <= 8 && readable >= uint64_t{rows - 1} * kPageTexels + lo + 8) {
    // One group a row, every row's eight texels readable: mask_over8 with its choices made once.
    const uint32_t lanes = hi - lo;
    const __m128i keep = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFirstLanes[lanes & 7]));
    const __m128i take = lanes == 8 ? _mm_set1_epi8(-1) : keep;
    // A lane past the span is given source word 0: it leaves its pixel as it was.
    const __m256i lanes_kept = _mm256_cvtepi8_epi32(take);
    if (room >= 8) return mask_column8<8>(dst, stride, row + lo, rows, take, lanes_kept, words);
    return mask_column8<0>(dst, stride, row + lo, rows, take, lanes_kept, words, lanes);
  }
  if (rows > 0 && hi - lo > 8 && hi - lo <= 16 && readable >= uint64_t{rows - 1} * kPageTexels + lo + 16) {
    // Two groups a row, every row's sixteen texels readable: the first whole (the span lies
    // in the tile), the second's lane choices made once.
    const uint32_t lanes = hi - lo - 8;
    const __m128i keep = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFirstLanes[lanes & 7]));
    const __m128i take = lanes == 8 ? _mm_set1_epi8(-1) : keep;
    const uint32_t store = room >= 16 ? 8u : lanes;
    const __m256i all = _mm256_set1_epi32(-1), lanes_kept = _mm256_cvtepi8_epi32(take);
    for (uint32_t i = 0; i < rows; ++i, dst += stride, row += kPageTexels) {
      const __m128i a8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + lo));
      const __m128i b8 = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + lo + 8)), take);
      const uint32_t blank_a = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a8, _mm_setzero_si128()))) & 0xffu;
      const uint32_t blank_b = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b8, _mm_setzero_si128()))) & 0xffu;
      if (blank_a != 0xffu) {
        lit += 8u - uint32_t(__builtin_popcount(blank_a));
        over8_at(dst, mask_sources8_at(words, row + lo, all), 8);
      }
      if (blank_b != 0xffu) {
        lit += 8u - uint32_t(__builtin_popcount(blank_b));
        over8_at(dst + 32, mask_sources8_at(words, row + lo + 8, lanes_kept), store);
      }
    }
    return lit;
  }
  for (uint32_t i = 0; i < rows; ++i) {
    lit += mask_over8(dst, row, readable, lo, hi, room, words);
    dst += stride;
    row += kPageTexels;
    readable -= kPageTexels;
  }
  return lit;
}

// mask_over8 of every row; returns the lit texels.
ZARN_AVX2 uint64_t mask_rows8(const MaskRow* rows, uint32_t count, const uint32_t* words) {
  uint64_t lit = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const MaskRow& m = rows[i];
    lit += mask_over8(m.dst, m.row, m.readable, m.lo, m.hi, m.room, words);
  }
  return lit;
}

namespace {

// over8 with the inverted alphas spread straight into 16-bit lanes, the blend's constants held
// by the caller: the same bytes.
struct Over8Held {
  __m256i ones, lo, hi, c128, m;
};

// Alpha bytes 3 and 7 (11 and 15) of each half into the 16-bit lanes of pixels 0 and 1 (2 and 3);
// then 128 and 257 (scaled16's) in every 16-bit lane. Read from memory after every call.
constexpr char z = char(0x80);
alignas(32) constexpr char kSpread[2][32] = {
    {3, z, 3, z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z, 3, z, 3, z, 3, z, 3, z, 7, z, 7, z, 7, z, 7, z},
    {11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z, 11, z, 11, z, 11, z, 11, z, 15, z, 15, z, 15, z, 15, z}};
alignas(32) constexpr uint16_t kScale[2][16] = {
    {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128},
    {257, 257, 257, 257, 257, 257, 257, 257, 257, 257, 257, 257, 257, 257, 257, 257}};

ZARN_AVX2 __attribute__((always_inline)) inline Over8Held over8_held() {
  Over8Held k{_mm256_set1_epi32(-1), _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpread[0])),
              _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpread[1])),
              _mm256_load_si256(reinterpret_cast<const __m256i*>(kScale[0])),
              _mm256_load_si256(reinterpret_cast<const __m256i*>(kScale[1]))};
  // Hidden from the compiler, which would otherwise build them again in each block's path.
  asm("" : "+x"(k.ones), "+x"(k.c128), "+x"(k.m));
  return k;
}

ZARN_AVX2 __attribute__((always_inline)) inline __m256i over8(__m256i old, __m256i src, const Over8Held& k) {
  const __m256i inv = _mm256_xor_si256(src, k.ones), zero = _mm256_setzero_si256();
  const __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(old, zero), _mm256_shuffle_epi8(inv, k.lo));
  const __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(old, zero), _mm256_shuffle_epi8(inv, k.hi));
  // scaled16's (t + 127) / 255.
  const __m256i qlo = _mm256_mulhi_epu16(_mm256_add_epi16(lo, k.c128), k.m);
  const __m256i qhi = _mm256_mulhi_epu16(_mm256_add_epi16(hi, k.c128), k.m);
  return _mm256_adds_epu8(_mm256_packus_epi16(qlo, qhi), src);
}

}  // namespace

ZARN_AVX2 void blend_mask_blits(const MaskBlit* blits, size_t count, const uint32_t* words, size_t stride,
                                FetchAhead& ahead) {
  Over8Held k = over8_held();
  for (const MaskBlit* b = blits; b != blits + count; ++b) {
    if (ahead.at < ahead.end) {
#pragma GCC unroll 12
      for (uint32_t i = 0; i < FetchAhead::kBytes; i += 64)
        _mm_prefetch(reinterpret_cast<const char*>(ahead.at + i), _MM_HINT_T0);
      ahead.at += FetchAhead::kBytes;
    }
    const bool held = b->n <= 4   ? b->room >= 4 || b->before + b->room >= 8
                      : b->n <= 8 ? b->room >= 8 || b->before + b->room >= 8
                                  : b->n <= 16 && b->room >= 16;
    if (!held) {
      sources_block8(b->dst, stride, words + b->src_at, b->w, b->rows, b->n, b->room, b->before);
      k = over8_held();
      continue;
    }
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

#endif

}  // namespace zarn::cpu_boot
