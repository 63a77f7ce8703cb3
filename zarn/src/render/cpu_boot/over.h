#pragma once
// Frame blends in whole numbers. For a source byte s whose pixel has alpha byte a over an old
// byte o, the float blend round_even(clamp(o × (1 − a / 255) + s)) equals
// min(255, s + (o × (255 − a) + 127) / 255) for every o, a and s: the exact quotient's
// fraction is never within 1/255 of a half, far beyond the float form's error. And that
// quotient is ((x + 128) × 257) >> 16 for every product x of two bytes: one add and one high
// multiply, no shift. Sixteen channels a multiply instead of eight.
#include <cstdint>

#include "zarn/src/render/cpu_boot/simd.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zarn::cpu_boot {

#ifdef __SSE2__
// Pixels given as B, G, R, A bytes in each 32-bit lane: `src` over `old`, four at once.
inline __m128i over4(__m128i old, __m128i src) {
  const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128), m = _mm_set1_epi16(257);
  const __m128i inv = _mm_xor_si128(src, _mm_set1_epi32(-1));
  auto half = [&](__m128i o, __m128i i) {
    // Each pixel's inverted alpha in its four 16-bit channels.
    i = _mm_shufflehi_epi16(_mm_shufflelo_epi16(i, 0xff), 0xff);
    return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(o, i), c128), m);
  };
  const __m128i lo = half(_mm_unpacklo_epi8(old, zero), _mm_unpacklo_epi8(inv, zero));
  const __m128i hi = half(_mm_unpackhi_epi8(old, zero), _mm_unpackhi_epi8(inv, zero));
  return _mm_adds_epu8(_mm_packus_epi16(lo, hi), src);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// (o × i + 127) / 255 in sixteen 16-bit lanes.
ZARN_AVX2 __attribute__((always_inline)) inline __m256i scaled16(__m256i o, __m256i i) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(o, i), _mm256_set1_epi16(128));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

// over4 eight pixels wide.
ZARN_AVX2 __attribute__((always_inline)) inline __m256i over8(__m256i old, __m256i src) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i spread = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7, 7,
                                          7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
  const __m256i inv = _mm256_shuffle_epi8(_mm256_xor_si256(src, _mm256_set1_epi32(-1)), spread);
  const __m256i lo = scaled16(_mm256_unpacklo_epi8(old, zero), _mm256_unpacklo_epi8(inv, zero));
  const __m256i hi = scaled16(_mm256_unpackhi_epi8(old, zero), _mm256_unpackhi_epi8(inv, zero));
  return _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), src);
}

// A colour channel's source byte, as a float: × 255, clamped (NaN to 0), rounded to even.
ZARN_AVX2 __attribute__((always_inline)) inline __m256 source8(__m256 c) {
  const __m256 top = _mm256_set1_ps(255.0f), magic = _mm256_set1_ps(12582912.0f);
  const __m256 v = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(c, top), _mm256_setzero_ps()), top);
  return _mm256_sub_ps(_mm256_add_ps(v, magic), magic);
}

// The source bytes of eight colours given channel by channel, as B, G, R, A words.
ZARN_AVX2 __attribute__((always_inline)) inline __m256i source_words8(__m256 r, __m256 g, __m256 b, __m256 a) {
  const __m256i sb = _mm256_cvttps_epi32(source8(b)), sg = _mm256_cvttps_epi32(source8(g));
  const __m256i sr = _mm256_cvttps_epi32(source8(r)), sa = _mm256_cvttps_epi32(source8(a));
  return _mm256_or_si256(_mm256_or_si256(sb, _mm256_slli_epi32(sg, 8)),
                         _mm256_or_si256(_mm256_slli_epi32(sr, 16), _mm256_slli_epi32(sa, 24)));
}

// over8 of one source word for all eight pixels, its inverted alpha spread once.
struct Over8Const {
  __m256i src, inv;  // inv: 255 − alpha in each 16-bit channel
};
ZARN_AVX2 __attribute__((always_inline)) inline Over8Const over8_const(uint32_t word) {
  const __m256i src = _mm256_set1_epi32(static_cast<int>(word));
  return {src, _mm256_set1_epi16(static_cast<int16_t>(255u - (word >> 24)))};
}
ZARN_AVX2 __attribute__((always_inline)) inline __m256i over8(__m256i old, const Over8Const& c) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = scaled16(_mm256_unpacklo_epi8(old, zero), c.inv);
  const __m256i hi = scaled16(_mm256_unpackhi_epi8(old, zero), c.inv);
  return _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), c.src);
}

// over8 of `c` on `steps` steps of eight pixels from p, two a turn: the loop's own counting
// is a good part of one step's work.
ZARN_AVX2 __attribute__((always_inline)) inline void over8_steps(uint8_t* p, uint32_t steps, const Over8Const& c) {
  __m256i* q = reinterpret_cast<__m256i*>(p);
  __m256i* const end = q + steps;
  for (; q + 2 <= end; q += 2) {
    const __m256i a = over8(_mm256_loadu_si256(q), c), b = over8(_mm256_loadu_si256(q + 1), c);
    _mm256_storeu_si256(q, a);
    _mm256_storeu_si256(q + 1, b);
  }
  if (q < end) _mm256_storeu_si256(q, over8(_mm256_loadu_si256(q), c));
}

// The first `lanes` of eight (1 to 8), for masked loads and stores.
ZARN_AVX2 __attribute__((always_inline)) inline __m256i first_lanes(uint32_t lanes) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(lanes)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// over8 of the first `lanes` pixels at p; the others are neither read nor written.
ZARN_AVX2 __attribute__((always_inline)) inline void over8_at(uint8_t* p, __m256i src, uint32_t lanes) {
  int* q = reinterpret_cast<int*>(p);
  if (lanes >= 8) {
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), over8(old, src));
    return;
  }
  const __m256i mask = first_lanes(lanes);
  _mm256_maskstore_epi32(q, mask, over8(_mm256_maskload_epi32(q, mask), src));
}

// n pixels from p under one source word, the bytes over8 gives each of them.
ZARN_AVX2 inline void word_over8(uint8_t* p, uint32_t n, uint32_t word) {
  const Over8Const c = over8_const(word);
  over8_steps(p, n / 8, c);
  const uint32_t i = n & ~7u;
  if (i < n) over8_at(p + 4 * i, c.src, n - i);
}
#endif

}  // namespace zarn::cpu_boot
