#include "zarn/src/render/cpu_boot/blend.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "zarn-base/src/log.h"

#include "zarn/src/render/cpu_boot/over.h"
#include "zarn/src/render/cpu_boot/run_source.h"
#include "zarn/src/render/cpu_boot/simd.h"

#if defined(__x86_64__) || defined(__i386__)
#define ZARN_X86 1
#endif

namespace zarn::cpu_boot {
namespace {

float quantize_channel(float c, uint8_t flag) {
  if (std::fabs(c) >= 6.1035156e-05f) {
    uint32_t b = std::bit_cast<uint32_t>(c);
    if (flag == 1) b += 0xfffu + ((b >> 13) & 1u);
    return std::bit_cast<float>(b & ~0x1fffu);
  }
  const float scaled = c * 16777216.0f;
  const float r = flag == 1 ? round_even(scaled) : std::trunc(scaled);
  // Keep the sign of a value that rounds to zero, as the hardware conversion does.
  return std::copysign(r * 5.96046448e-08f, c);
}

#ifdef ZARN_X86
__attribute__((target("f16c"), always_inline)) inline __m128 quantize4_hw(__m128 v, uint8_t flag) {
  const __m128i h = flag == 1 ? _mm_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)
                              : _mm_cvtps_ph(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  return _mm_cvtph_ps(h);
}

__attribute__((target("f16c"))) Vec4 quantize_hw(const Vec4& c, uint8_t flag) {
  Vec4 out;
  _mm_storeu_ps(&out.x, quantize4_hw(_mm_loadu_ps(&c.x), flag));
  return out;
}

// What a layer keeps of its old pixel under a rounded source: all of it where additive, else
// 1 − the source's alpha, in every channel.
__attribute__((target("f16c"), always_inline)) inline __m128 layer_keep_hw(__m128 s, bool additive) {
  return additive ? _mm_set1_ps(1.0f) : _mm_sub_ps(_mm_set1_ps(1.0f), _mm_shuffle_ps(s, s, _MM_SHUFFLE(3, 3, 3, 3)));
}

// The layer pixel at d becomes source + old × keep, rounded.
__attribute__((target("f16c"), always_inline)) inline void layer_over_hw(float* d, __m128 s, __m128 keep,
                                                                         uint8_t flag) {
  _mm_storeu_ps(d, quantize4_hw(_mm_add_ps(s, _mm_mul_ps(_mm_loadu_ps(d), keep)), flag));
}

// A layer pixel's blend as blend_tile_pixel and layer_run do it, both roundings in one call,
// along n pixels of one colour.
__attribute__((target("f16c"))) void layer_blend_hw(Vec4* dst, uint32_t n, const Vec4& colour, bool additive,
                                                    uint8_t flag) {
  const __m128 s = quantize4_hw(_mm_loadu_ps(&colour.x), flag);
  const __m128 keep = layer_keep_hw(s, additive);
  for (uint32_t i = 0; i < n; ++i) layer_over_hw(&dst[i].x, s, keep, flag);
}

// layer_colours of n colours given channel by channel: each as layer_blend_hw blends one.
__attribute__((target("f16c"))) void layer_colours_hw(Vec4* dst, const float* r, const float* g, const float* b,
                                                      const float* a, uint32_t n, bool additive, uint8_t flag) {
  for (uint32_t i = 0; i < n; ++i) {
    const __m128 c = _mm_setr_ps(r[i], g[i], b[i], a[i]);
    if (_mm_movemask_ps(_mm_cmpneq_ps(c, _mm_setzero_ps())) == 0) continue;
    const __m128 s = quantize4_hw(c, flag);
    layer_over_hw(&dst[i].x, s, layer_keep_hw(s, additive), flag);
  }
}
#endif



uint32_t source_word(const Source& s) {
  return uint32_t(s.b) | uint32_t(s.g) << 8 | uint32_t(s.r) << 16 | uint32_t(s.a) << 24;
}

Source source_bytes(const Vec4& c) {
  return {round_even(clampf(c.z * 255.0f, 0.0f, 255.0f)), round_even(clampf(c.y * 255.0f, 0.0f, 255.0f)),
          round_even(clampf(c.x * 255.0f, 0.0f, 255.0f)), round_even(clampf(c.w * 255.0f, 0.0f, 255.0f))};
}

#ifdef __SSE2__
// The same operations as the scalar form below, four channels at once: products and
// sums are separate IEEE single operations, max(v, 0) maps NaN to 0 as clampf does,
// and the 1.5 × 2^23 add and subtract rounds ties to even.
inline void blend_bytes(uint8_t* p, const Source& s, float k) {
  uint32_t word;
  std::memcpy(&word, p, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), zero), zero);
  __m128 v = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(wide), _mm_set1_ps(k)), _mm_setr_ps(s.b, s.g, s.r, s.a));
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  const __m128 magic = _mm_set1_ps(12582912.0f);
  v = _mm_sub_ps(_mm_add_ps(v, magic), magic);
  const __m128i ints = _mm_cvttps_epi32(v);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(ints, zero), zero);
  word = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
  std::memcpy(p, &word, 4);
}
#else
uint8_t to_byte(float v) { return static_cast<uint8_t>(round_even(clampf(v, 0.0f, 255.0f))); }

inline void blend_bytes(uint8_t* p, const Source& s, float k) {
  p[0] = to_byte(static_cast<float>(p[0]) * k + s.b);
  p[1] = to_byte(static_cast<float>(p[1]) * k + s.g);
  p[2] = to_byte(static_cast<float>(p[2]) * k + s.r);
  p[3] = to_byte(static_cast<float>(p[3]) * k + s.a);
}
#endif


Vec4* layer_at(RasterContext& cx, uint32_t x, uint32_t y) {
  if (x < cx.tx0 || y < cx.ty0 || x - cx.tx0 >= kTileW || y - cx.ty0 >= kTileH) {
    fatal("a layer pixel was written outside the tile");
  }
  return &cx.layers[cx.depth - 1].px[(x - cx.tx0) + kTileW * (y - cx.ty0)];
}

}  // namespace

const std::array<float, 256> kKeep = [] {
  std::array<float, 256> k{};
  for (int a = 0; a < 256; ++a) k[a] = 1.0f - static_cast<float>(a) / 255.0f;
  return k;
}();


#ifdef ZARN_X86


// blend_frame_pixels4 eight lanes wide, for the first `lanes` pixels; the other lanes are
// neither read nor written. With `dark` r, g and b are not read.
ZARN_AVX2 __attribute__((always_inline)) inline void blend_frame_pixels8(uint8_t* p, const float* r, const float* g,
                                                                       const float* b, const float* a, bool dark,
                                                                       uint32_t lanes) {
  const __m256i mask = first_lanes(lanes);
  const __m256i src =
      dark ? _mm256_slli_epi32(_mm256_cvttps_epi32(source8(_mm256_maskload_ps(a, mask))), 24)
           : source_words8(_mm256_maskload_ps(r, mask), _mm256_maskload_ps(g, mask), _mm256_maskload_ps(b, mask),
                           _mm256_maskload_ps(a, mask));
  over8_at(p, src, lanes);
}

// An opaque run: eight pixels a store, a run of eight or more ending on a store that overlaps
// the one before (the same word twice); returns the pixels written.
ZARN_AVX2 __attribute__((always_inline)) inline uint32_t words8(uint8_t* p, uint32_t n, __m256i v) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * i), v);
  if (i == n || n < 8) return i;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * (n - 8)), v);
  return n;
}

ZARN_AVX2 uint32_t fill_words8(uint8_t* p, uint32_t n, uint32_t word) {
  return words8(p, n, _mm256_set1_epi32(static_cast<int>(word)));
}

// fill_words8 of each row, a run shorter than eight finished word by word.
ZARN_AVX2 void fill_block8(uint8_t* p, size_t stride, uint32_t rows, uint32_t n, uint32_t word) {
  const __m256i v = _mm256_set1_epi32(static_cast<int>(word));
  if (n == kTileW) {
    // A whole tile row, the usual run of a box wider than its tile: its stores unrolled.
    for (uint32_t y = 0; y < rows; ++y, p += stride) {
#pragma GCC unroll 8
      for (uint32_t i = 0; i < kTileW * 4; i += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), v);
    }
    return;
  }
  for (uint32_t y = 0; y < rows; ++y, p += stride) {
    // A row wider than a tile (a whole tile row's clear) goes a tile's width of unrolled stores
    // at a time; what is left ends on a store over the one before, as in words8.
    uint32_t i = 0;
    for (; i + kTileW <= n; i += kTileW) {
#pragma GCC unroll 8
      for (uint32_t j = 0; j < kTileW * 4; j += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * i + j), v);
    }
    if (i == n || words8(p + 4 * i, n - i, v) == n - i) continue;
    if (n >= 8) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * (n - 8)), v);
      continue;
    }
    for (; i < n; ++i) std::memcpy(p + 4 * i, &word, 4);
  }
}

// fill_run's translucent blend eight pixels a step, the last step masked. Where the last
// step's spare lanes lie in the tile (`room` pixels from p) it is blended whole with their
// source words cleared: a word of 0 leaves a pixel as it was.
ZARN_AVX2 void blend_run8(uint8_t* p, uint32_t n, uint32_t word, uint32_t room) {
  const Over8Const c = over8_const(word);
  over8_steps(p, n / 8, c);
  const uint32_t i = n & ~7u;
  if (i == n) return;
  if (i + 8 <= room) {
    __m256i* q = reinterpret_cast<__m256i*>(p + 4 * i);
    _mm256_storeu_si256(q, over8(_mm256_loadu_si256(q), _mm256_and_si256(c.src, first_lanes(n - i))));
    return;
  }
  over8_at(p + 4 * i, c.src, n - i);
}

namespace {
// blend_run8 of `rows` rows of n pixels from p, one stride apart, its constants made once.
ZARN_AVX2 void blend_block8(uint8_t* p, size_t stride, uint32_t rows, uint32_t n, uint32_t word, uint32_t room) {
  const Over8Const c = over8_const(word);
  const uint32_t whole = n / 8, i = n & ~7u;
  const __m256i tail = _mm256_and_si256(c.src, first_lanes(n - i));
  for (uint32_t y = 0; y < rows; ++y, p += stride) {
    over8_steps(p, whole, c);
    if (i == n) continue;
    if (i + 8 <= room) {
      __m256i* q = reinterpret_cast<__m256i*>(p + 4 * i);
      _mm256_storeu_si256(q, over8(_mm256_loadu_si256(q), tail));
      continue;
    }
    over8_at(p + 4 * i, c.src, n - i);
  }
}
}  // namespace

// blend_frame_colours eight colours a step: two colours a register, turned channel by channel.
ZARN_AVX2 void blend_frame_colours8(uint8_t* p, const Vec4* colours, uint32_t n, float scale) {
  const __m256 k = _mm256_set1_ps(scale);
  for (uint32_t i = 0; i < n; i += 8) {
    const uint32_t lanes = std::min(8u, n - i);
    alignas(32) Vec4 part[8];
    const Vec4* c = colours + i;
    if (lanes < 8) {
      // Spare lanes clear: a word of 0 leaves its pixel as it was, and over8_at leaves them out.
      for (uint32_t j = 0; j < 8; ++j) part[j] = j < lanes ? c[j] : Vec4{};
      c = part;
    }
    const float* f = &c->x;
    const __m256 v0 = _mm256_mul_ps(_mm256_loadu_ps(f), k), v1 = _mm256_mul_ps(_mm256_loadu_ps(f + 8), k);
    const __m256 v2 = _mm256_mul_ps(_mm256_loadu_ps(f + 16), k), v3 = _mm256_mul_ps(_mm256_loadu_ps(f + 24), k);
    // Colours 0 | 4, 1 | 5, 2 | 6, 3 | 7, then four by four within each half.
    const __m256 t0 = _mm256_permute2f128_ps(v0, v2, 0x20), t1 = _mm256_permute2f128_ps(v0, v2, 0x31);
    const __m256 t2 = _mm256_permute2f128_ps(v1, v3, 0x20), t3 = _mm256_permute2f128_ps(v1, v3, 0x31);
    const __m256 u0 = _mm256_unpacklo_ps(t0, t1), u1 = _mm256_unpackhi_ps(t0, t1);
    const __m256 u2 = _mm256_unpacklo_ps(t2, t3), u3 = _mm256_unpackhi_ps(t2, t3);
    const __m256 r = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 g = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 b = _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 a = _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(3, 2, 3, 2));
    over8_at(p + 4 * i, source_words8(r, g, b, a), lanes);
  }
}

ZARN_AVX2 void blend_frame_run8(uint8_t* p, const float* r, const float* g, const float* b, const float* a,
                                uint32_t n, bool dark) {
  for (uint32_t i = 0; i < n; i += 8) {
    blend_frame_pixels8(p + 4 * i, r + i, g + i, b + i, a + i, dark, std::min(8u, n - i));
  }
}
#endif


void blend_frame_run(uint8_t* p, const float* r, const float* g, const float* b, const float* a, uint32_t n,
                     bool dark) {
  uint32_t i = 0;
#ifdef ZARN_X86
  if (kAvx2) {
    blend_frame_run8(p, r, g, b, a, n, dark);
    return;
  }
#endif
#ifdef __SSE2__
  for (; i + 4 <= n; i += 4) {
    const __m128 zero = _mm_setzero_ps();
    blend_frame_pixels4(p + 4 * i, dark ? zero : _mm_loadu_ps(r + i), dark ? zero : _mm_loadu_ps(g + i),
                        dark ? zero : _mm_loadu_ps(b + i), _mm_loadu_ps(a + i));
  }
#endif
  for (; i < n; ++i) blend_frame_pixel(p + 4 * i, dark ? Vec4{0, 0, 0, a[i]} : Vec4{r[i], g[i], b[i], a[i]});
}

void layer_colours(RasterContext& cx, uint32_t x0, uint32_t y, const float* r, const float* g, const float* b,
                   const float* a, uint32_t n) {
  if (n == 0) return;
  const LayerBuffer& layer = cx.layers[cx.depth - 1];
  Vec4* dst = layer_at(cx, x0, y);
  layer_at(cx, x0 + n - 1, y);
#ifdef ZARN_X86
  if (kHwHalf) {
    layer_colours_hw(dst, r, g, b, a, n, layer.additive, cx.rounding);
    return;
  }
#endif
  for (uint32_t i = 0; i < n; ++i) {
    const Vec4 c{r[i], g[i], b[i], a[i]};
    if (is_clear(c)) continue;
    blend_tile_pixel(cx, x0 + i, y, c);
  }
}

void blend_frame_colours(uint8_t* p, const Vec4* colours, uint32_t n, float scale) {
#ifdef ZARN_X86
  if (kAvx2) {
    blend_frame_colours8(p, colours, n, scale);
    return;
  }
#endif
  for (uint32_t i = 0; i < n; ++i) blend_frame_pixel(p + 4 * i, mul4(colours[i], scale));
}

Vec4 quantize_half_soft(const Vec4& c, uint8_t flag) {
  return {quantize_channel(c.x, flag), quantize_channel(c.y, flag), quantize_channel(c.z, flag),
          quantize_channel(c.w, flag)};
}

Vec4 quantize_half(const Vec4& c, uint8_t flag) {
#ifdef ZARN_X86
  if (kHwHalf) return quantize_hw(c, flag);
#endif
  return quantize_half_soft(c, flag);
}

void blend_tile_pixel(RasterContext& cx, uint32_t x, uint32_t y, const Vec4& colour) {
  if (cx.depth > 0) {
    const LayerBuffer& layer = cx.layers[cx.depth - 1];
    Vec4* dst = layer_at(cx, x, y);
#ifdef ZARN_X86
    if (kHwHalf) {
      layer_blend_hw(dst, 1, colour, layer.additive, cx.rounding);
      return;
    }
#endif
    const Vec4 s = quantize_half(colour, cx.rounding);
    const float k = layer.additive ? 1.0f : 1.0f - s.w;
    *dst = quantize_half(add4(s, mul4(*dst, k)), cx.rounding);
    return;
  }
  blend_frame_pixel(frame_pixel(cx, x, y, 1), colour);
}

RunSource run_source(const Vec4& colour) {
  RunSource r;
  r.s = source_bytes(colour);
  r.k = kKeep[static_cast<uint32_t>(r.s.a)];
  const uint8_t bytes[4] = {static_cast<uint8_t>(r.s.b), static_cast<uint8_t>(r.s.g), static_cast<uint8_t>(r.s.r),
                            static_cast<uint8_t>(r.s.a)};
  if (r.k == 0.0f) {
    std::memcpy(&r.word, bytes, 4);
  } else {
    r.word = source_word(r.s);
  }
  r.clear = r.s.b == 0.0f && r.s.g == 0.0f && r.s.r == 0.0f && r.s.a == 0.0f;
  return r;
}

namespace {

void layer_run(RasterContext& cx, uint32_t x0, uint32_t x1, uint32_t y, const Vec4& colour) {
  const uint32_t n = x1 - x0;
  const LayerBuffer& layer = cx.layers[cx.depth - 1];
  Vec4* dst = layer_at(cx, x0, y);
  layer_at(cx, x1 - 1, y);
  const Vec4 s = quantize_half(colour, cx.rounding);
  if (s.w == 1.0f && !layer.additive) {
    for (uint32_t i = 0; i < n; ++i) dst[i] = s;
    return;
  }
#ifdef ZARN_X86
  if (kHwHalf) {
    layer_blend_hw(dst, n, colour, layer.additive, cx.rounding);
    return;
  }
#endif
  const float k = layer.additive ? 1.0f : 1.0f - s.w;
  for (uint32_t i = 0; i < n; ++i) dst[i] = quantize_half(add4(s, mul4(dst[i], k)), cx.rounding);
}

// Inlined into its two callers: a box's rows call it once a row and tile.
__attribute__((always_inline)) inline void frame_run(RasterContext& cx, uint32_t x0, uint32_t x1, uint32_t y,
                                                     const RunSource& src) {
  const uint32_t n = x1 - x0;
  const Source& s = src.s;
  uint8_t* p = frame_pixel(cx, x0, y, n);
  if (src.k == 0.0f) {
    const uint32_t word = src.word;
    uint32_t i = 0;
#ifdef ZARN_X86
    if (kAvx2) i = fill_words8(p, n, word);
#endif
    for (; i + 8 <= n; i += 8) {
      for (uint32_t j = 0; j < 8; ++j) std::memcpy(p + 4 * (i + j), &word, 4);
    }
    for (; i < n; ++i) std::memcpy(p + 4 * i, &word, 4);
    return;
  }
  if (src.clear) return;
  uint32_t i = 0;
#ifdef ZARN_X86
  if (kAvx2) {
    blend_run8(p, n, src.word, x0 >= cx.tx0 && x0 < cx.tx1 ? cx.tx1 - x0 : 0);
    return;
  }
#endif
#ifdef __SSE2__
  const __m128i w = _mm_set1_epi32(static_cast<int>(src.word));
  for (; i + 4 <= n; i += 4) {
    __m128i* q = reinterpret_cast<__m128i*>(p + 4 * i);
    _mm_storeu_si128(q, over4(_mm_loadu_si128(q), w));
  }
#endif
  for (; i < n; ++i) blend_bytes(p + 4 * i, s, src.k);
}

}  // namespace

void fill_run(RasterContext& cx, uint32_t x0, uint32_t x1, uint32_t y, const Vec4& colour) {
  if (x1 <= x0) return;
  cx.stats.run_px += x1 - x0;
  if (cx.depth > 0) {
    layer_run(cx, x0, x1, y, colour);
    return;
  }
  // Runs in a row mostly share their colour (a shadow's deep rows, a box's rows tile after tile):
  // its bytes are worked out again only when it changes.
  thread_local Vec4 last_colour;
  thread_local RunSource last;
  thread_local bool known = false;
  if (!known || std::memcmp(&last_colour, &colour, sizeof colour) != 0) {
    last = run_source(colour);
    last_colour = colour;
    known = true;
  }
  frame_run(cx, x0, x1, y, last);
}

void fill_frame_run(RasterContext& cx, uint32_t x0, uint32_t x1, uint32_t y, const RunSource& src) {
  if (x1 <= x0) return;
  cx.stats.run_px += x1 - x0;
  frame_run(cx, x0, x1, y, src);
}

void blend_frame_words(RasterContext& cx, uint32_t x0, uint32_t x1, uint32_t y, const RunSource& src) {
  if (x1 > x0) frame_run(cx, x0, x1, y, src);
}

void fill_rows(RasterContext& cx, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, const Vec4& colour) {
  if (x1 <= x0 || y1 <= y0) return;
  cx.stats.run_px += uint64_t{x1 - x0} * (y1 - y0);
  if (cx.depth > 0) {
    for (uint32_t y = y0; y < y1; ++y) layer_run(cx, x0, x1, y, colour);
    return;
  }
  const RunSource src = run_source(colour);
#ifdef ZARN_X86
  if (kAvx2 && src.k == 0.0f) {
    // An opaque block: its rows lie further into the frame one after another, so the first
    // and last fitting, all do.
    uint8_t* p = frame_pixel(cx, x0, y0, x1 - x0);
    (void)frame_pixel(cx, x0, y1 - 1, x1 - x0);
    fill_block8(p, cx.pixels.stride, y1 - y0, x1 - x0, src.word);
    return;
  }
  if (kAvx2 && !src.clear) {
    // The rows of a translucent block as frame_run blends each of them.
    uint8_t* p = frame_pixel(cx, x0, y0, x1 - x0);
    (void)frame_pixel(cx, x0, y1 - 1, x1 - x0);
    blend_block8(p, cx.pixels.stride, y1 - y0, x1 - x0, src.word, x0 >= cx.tx0 && x0 < cx.tx1 ? cx.tx1 - x0 : 0);
    return;
  }
#endif
  for (uint32_t y = y0; y < y1; ++y) frame_run(cx, x0, x1, y, src);
}

}  // namespace zarn::cpu_boot
