#pragma once
// Where every shaded colour ends: the frame's 8-bit B, G, R, A pixels, or the
// innermost open layer buffer at half precision.
#include <array>
#include <cstdint>
#include <cstring>

#include "zarn-base/src/log.h"
#include "zarn/src/render/cpu_boot/over.h"
#include "zarn/src/render/cpu_boot/raster.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zarn::cpu_boot {

// Rounds each channel to binary16 precision: nearest-even (flag 1) or toward zero (0).
Vec4 quantize_half(const Vec4& c, uint8_t flag);
// The portable form of quantize_half; the same results on every processor.
Vec4 quantize_half_soft(const Vec4& c, uint8_t flag);

// Rounds to the nearest integer, ties to even (valid for |v| < 2^22).
inline float round_even(float v) { return (v + 12582912.0f) - 12582912.0f; }

// 1 − a / 255 for every source alpha byte a.
extern const std::array<float, 256> kKeep;

// Blends a premultiplied colour over the frame pixel at p (B, G, R, A): each channel × 255
// rounded to nearest-even, then old × (1 − a / 255) + source, rounded. A colour whose largest
// channel (NaN ignored) is at most 0.5 / 255 leaves the pixel alone.
inline void blend_frame_pixel(uint8_t* p, const Vec4& colour) {
  float m = colour.x;
  m = colour.y > m || m != m ? colour.y : m;
  m = colour.z > m || m != m ? colour.z : m;
  m = colour.w > m || m != m ? colour.w : m;
  if (!(m * 255.0f > 0.5f)) return;
#ifdef __SSE2__
  // Four lanes of the same IEEE operations as the scalar form: max(v, 0) maps NaN to 0 as
  // clampf does, and the 1.5 × 2^23 add and subtract rounds ties to even.
  __m128 v = _mm_mul_ps(_mm_loadu_ps(&colour.x), _mm_set1_ps(255.0f));
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  const __m128 magic = _mm_set1_ps(12582912.0f);
  v = _mm_sub_ps(_mm_add_ps(v, magic), magic);
  const __m128 src = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));  // b, g, r, a
  const float k = kKeep[static_cast<uint32_t>(_mm_cvttss_si32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))))];
  uint32_t word;
  std::memcpy(&word, p, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), zero), zero);
  __m128 o = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(wide), _mm_set1_ps(k)), src);
  o = _mm_min_ps(_mm_max_ps(o, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  o = _mm_sub_ps(_mm_add_ps(o, magic), magic);
  const __m128i ints = _mm_cvttps_epi32(o);
  word = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(ints, zero), zero)));
  std::memcpy(p, &word, 4);
#else
  auto byte = [](float v) { return round_even(clampf(v, 0.0f, 255.0f)); };
  const float sb = byte(colour.z * 255.0f), sg = byte(colour.y * 255.0f), sr = byte(colour.x * 255.0f),
              sa = byte(colour.w * 255.0f);
  const float k = kKeep[static_cast<uint32_t>(sa)];
  p[0] = static_cast<uint8_t>(byte(static_cast<float>(p[0]) * k + sb));
  p[1] = static_cast<uint8_t>(byte(static_cast<float>(p[1]) * k + sg));
  p[2] = static_cast<uint8_t>(byte(static_cast<float>(p[2]) * k + sr));
  p[3] = static_cast<uint8_t>(byte(static_cast<float>(p[3]) * k + sa));
#endif
}

#ifdef __SSE2__
// blend_frame_pixel of four neighbouring pixels at once, their colours given channel by
// channel (lane i is pixel i). The same bytes as four single blends: a colour too faint to
// show rounds to a zero source and a keep factor of 1, which leaves its pixel as it was.
inline void blend_frame_pixels4(uint8_t* p, __m128 r, __m128 g, __m128 b, __m128 a) {
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), magic = _mm_set1_ps(12582912.0f);
  auto source = [&](__m128 c) {
    c = _mm_min_ps(_mm_max_ps(_mm_mul_ps(c, top), zero), top);
    return _mm_cvttps_epi32(_mm_sub_ps(_mm_add_ps(c, magic), magic));
  };
  const __m128i src = _mm_or_si128(_mm_or_si128(source(b), _mm_slli_epi32(source(g), 8)),
                                   _mm_or_si128(_mm_slli_epi32(source(r), 16), _mm_slli_epi32(source(a), 24)));
  __m128i* q = reinterpret_cast<__m128i*>(p);
  _mm_storeu_si128(q, over4(_mm_loadu_si128(q), src));
}
#endif

// Blends n colours, given channel by channel, over n neighbouring frame pixels from p: the
// same bytes as blend_frame_pixel of each. With `dark` the colours are black: r, g and b are
// not read (they add nothing to a blend).
void blend_frame_run(uint8_t* p, const float* r, const float* g, const float* b, const float* a, uint32_t n,
                     bool dark = false);

// Blends n colours, given channel by channel, into the open layer's pixels from (x0, y): each
// as blend_tile_pixel blends it; a clear one leaves its pixel as it was.
void layer_colours(RasterContext& cx, uint32_t x0, uint32_t y, const float* r, const float* g, const float* b,
                   const float* a, uint32_t n);

// Blends n colours, each × scale, over n neighbouring frame pixels from p: the same bytes as
// blend_frame_pixel of each (a scale of 1 changes no colour).
void blend_frame_colours(uint8_t* p, const Vec4* colours, uint32_t n, float scale);

// The frame pixel (x, y) of the context, checked against the frame's bytes for `count` pixels.
// Inline: every run and glyph block asks for one or two.
inline uint8_t* frame_pixel(RasterContext& cx, uint32_t x, uint32_t y, uint32_t count) {
  const uint64_t off = uint64_t{y} * cx.pixels.stride + uint64_t{x} * 4;
  if (off + uint64_t{count} * 4 > cx.pixels.len) fatal("a frame pixel was written past the end of the frame");
  return cx.pixels.pixels + off;
}

#if defined(__x86_64__) || defined(__i386__)
// `rows` rows `stride` bytes apart, each n pixels of the word, eight a store; the row loop stays
// in the wide code. Unchecked: the caller checks the rows against the frame.
ZARN_AVX2 void fill_block8(uint8_t* p, size_t stride, uint32_t rows, uint32_t n, uint32_t word);
// A run of one word, eight pixels a store; returns the pixels written (none of a run under eight).
ZARN_AVX2 uint32_t fill_words8(uint8_t* p, uint32_t n, uint32_t word);
// n pixels under one translucent word; the last step whole where its spare lanes lie in the tile
// (`room` pixels from p), their words cleared.
ZARN_AVX2 void blend_run8(uint8_t* p, uint32_t n, uint32_t word, uint32_t room);
// blend_frame_words for callers compiled for AVX2, where the processor has it.
ZARN_AVX2 inline void frame_words8(RasterContext& cx, uint32_t x0, uint32_t x1, uint32_t y, const RunSource& src) {
  if (x1 <= x0) return;
  const uint32_t n = x1 - x0;
  uint8_t* p = frame_pixel(cx, x0, y, n);
  if (src.k == 0.0f) {
    for (uint32_t i = fill_words8(p, n, src.word); i < n; ++i) std::memcpy(p + 4 * i, &src.word, 4);
    return;
  }
  if (src.clear) return;
  blend_run8(p, n, src.word, x0 >= cx.tx0 && x0 < cx.tx1 ? cx.tx1 - x0 : 0);
}
#endif

void blend_tile_pixel(RasterContext& cx, uint32_t x, uint32_t y, const Vec4& colour);
void fill_run(RasterContext& cx, uint32_t x0, uint32_t x1, uint32_t y, const Vec4& colour);
// fill_run into the frame (no layer open) of a colour whose bytes run_source made.
void fill_frame_run(RasterContext& cx, uint32_t x0, uint32_t x1, uint32_t y, const RunSource& src);
// fill_frame_run's blend alone, its pixels not counted.
void blend_frame_words(RasterContext& cx, uint32_t x0, uint32_t x1, uint32_t y, const RunSource& src);
// fill_run of the rows [y0, y1), the colour's bytes worked out once.
void fill_rows(RasterContext& cx, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, const Vec4& colour);

}  // namespace zarn::cpu_boot
