#include "zarn/src/render/cpu_boot/blend.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "zarn-base/src/log.h"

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
__attribute__((target("f16c"))) Vec4 quantize_hw(const Vec4& c, uint8_t flag) {
  const __m128 v = _mm_loadu_ps(&c.x);
  const __m128i h = flag == 1 ? _mm_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)
                              : _mm_cvtps_ph(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  Vec4 out;
  _mm_storeu_ps(&out.x, _mm_cvtph_ps(h));
  return out;
}
#endif

const bool kHwHalf = [] {
#ifdef ZARN_X86
  return __builtin_cpu_supports("f16c") != 0;
#else
  return false;
#endif
}();


// The rounded source bytes of a frame blend, B, G, R, A.
struct Source {
  float b, g, r, a;
};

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

uint8_t* frame_pixel(RasterContext& cx, uint32_t x, uint32_t y, uint32_t count) {
  const uint64_t off = uint64_t{y} * cx.pixels.stride + uint64_t{x} * 4;
  if (off + uint64_t{count} * 4 > cx.pixels.len) fatal("a frame pixel was written past the end of the frame");
  return cx.pixels.pixels + off;
}

#ifdef ZARN_X86
ZARN_AVX2 __attribute__((always_inline)) inline __m256 source8(__m256 c) {
  const __m256 top = _mm256_set1_ps(255.0f), magic = _mm256_set1_ps(12582912.0f);
  const __m256 v = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(c, top), _mm256_setzero_ps()), top);
  return _mm256_sub_ps(_mm256_add_ps(v, magic), magic);
}

ZARN_AVX2 __attribute__((always_inline)) inline __m256i blended8(__m256i px, int shift, __m256 keep, __m256 s) {
  const __m256 top = _mm256_set1_ps(255.0f), magic = _mm256_set1_ps(12582912.0f);
  const __m256 old = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, shift), _mm256_set1_epi32(0xff)));
  __m256 v = _mm256_add_ps(_mm256_mul_ps(old, keep), s);
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), top);
  return _mm256_slli_epi32(_mm256_cvttps_epi32(_mm256_sub_ps(_mm256_add_ps(v, magic), magic)), shift);
}

// The first `lanes` of eight (1 to 8), for masked loads and stores.
ZARN_AVX2 __attribute__((always_inline)) inline __m256i lane_mask(uint32_t lanes) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(lanes)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// blend_frame_pixels4 eight lanes wide (no fused multiply-add), for the first `lanes` pixels;
// the other lanes are neither read nor written. With `dark` r, g and b are not read.
ZARN_AVX2 __attribute__((always_inline)) inline void blend_frame_pixels8(uint8_t* p, const float* r, const float* g, const float* b, const float* a,
                                   bool dark, uint32_t lanes) {
  const __m256i mask = lane_mask(lanes);
  const __m256 sa = source8(_mm256_maskload_ps(a, mask));
  const __m256 keep = _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_div_ps(sa, _mm256_set1_ps(255.0f)));
  int* q = reinterpret_cast<int*>(p);
  const __m256i px = _mm256_maskload_epi32(q, mask);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 sb = dark ? zero : source8(_mm256_maskload_ps(b, mask));
  const __m256 sg = dark ? zero : source8(_mm256_maskload_ps(g, mask));
  const __m256 sr = dark ? zero : source8(_mm256_maskload_ps(r, mask));
  const __m256i word =
      _mm256_or_si256(_mm256_or_si256(blended8(px, 0, keep, sb), blended8(px, 8, keep, sg)),
                      _mm256_or_si256(blended8(px, 16, keep, sr), blended8(px, 24, keep, sa)));
  _mm256_maskstore_epi32(q, mask, word);
}

// fill_run's translucent blend eight pixels a step; returns the pixels done.
ZARN_AVX2 __attribute__((always_inline)) inline __m256i run8(__m256i px, __m256 src, __m256 keep) {
  const __m256 top = _mm256_set1_ps(255.0f), magic = _mm256_set1_ps(12582912.0f), zf = _mm256_setzero_ps();
  const __m256i zero = _mm256_setzero_si256();
  // Within each 128-bit half: bytes to 16 bits, then to 32 bits (the same lane order back).
  const __m256i lo = _mm256_unpacklo_epi8(px, zero), hi = _mm256_unpackhi_epi8(px, zero);
  __m256i part[4] = {_mm256_unpacklo_epi16(lo, zero), _mm256_unpackhi_epi16(lo, zero),
                     _mm256_unpacklo_epi16(hi, zero), _mm256_unpackhi_epi16(hi, zero)};
  for (__m256i& w : part) {
    __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(w), keep), src);
    v = _mm256_min_ps(_mm256_max_ps(v, zf), top);
    w = _mm256_cvttps_epi32(_mm256_sub_ps(_mm256_add_ps(v, magic), magic));
  }
  return _mm256_packus_epi16(_mm256_packs_epi32(part[0], part[1]), _mm256_packs_epi32(part[2], part[3]));
}

// fill_run's translucent blend eight pixels a step, the last step masked.
ZARN_AVX2 void blend_run8(uint8_t* p, uint32_t n, float sb, float sg, float sr, float sa, float k) {
  const __m256 src = _mm256_setr_ps(sb, sg, sr, sa, sb, sg, sr, sa), keep = _mm256_set1_ps(k);
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* q = reinterpret_cast<__m256i*>(p + 4 * i);
    _mm256_storeu_si256(q, run8(_mm256_loadu_si256(q), src, keep));
  }
  if (i < n) {
    int* q = reinterpret_cast<int*>(p + 4 * i);
    const __m256i mask = lane_mask(n - i);
    _mm256_maskstore_epi32(q, mask, run8(_mm256_maskload_epi32(q, mask), src, keep));
  }
}

ZARN_AVX2 void blend_frame_run8(uint8_t* p, const float* r, const float* g, const float* b, const float* a,
                                uint32_t n, bool dark) {
  for (uint32_t i = 0; i < n; i += 8) {
    blend_frame_pixels8(p + 4 * i, r + i, g + i, b + i, a + i, dark, std::min(8u, n - i));
  }
}
#endif

bool has_hw_half() { return kHwHalf; }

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
    const Vec4 s = quantize_half(colour, cx.rounding);
    const float k = layer.additive ? 1.0f : 1.0f - s.w;
    *dst = quantize_half(add4(s, mul4(*dst, k)), cx.rounding);
    return;
  }
  blend_frame_pixel(frame_pixel(cx, x, y, 1), colour);
}

void fill_run(RasterContext& cx, uint32_t x0, uint32_t x1, uint32_t y, const Vec4& colour) {
  if (x1 <= x0) return;
  const uint32_t n = x1 - x0;
  cx.stats.run_px += n;
  if (cx.depth > 0) {
    const LayerBuffer& layer = cx.layers[cx.depth - 1];
    Vec4* dst = layer_at(cx, x0, y);
    layer_at(cx, x1 - 1, y);
    const Vec4 s = quantize_half(colour, cx.rounding);
    if (s.w == 1.0f && !layer.additive) {
      for (uint32_t i = 0; i < n; ++i) dst[i] = s;
      return;
    }
    const float k = layer.additive ? 1.0f : 1.0f - s.w;
    for (uint32_t i = 0; i < n; ++i) dst[i] = quantize_half(add4(s, mul4(dst[i], k)), cx.rounding);
    return;
  }
  const Source s = source_bytes(colour);
  const float k = kKeep[static_cast<uint32_t>(s.a)];
  uint8_t* p = frame_pixel(cx, x0, y, n);
  if (k == 0.0f) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(s.b), static_cast<uint8_t>(s.g), static_cast<uint8_t>(s.r),
                              static_cast<uint8_t>(s.a)};
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
      for (uint32_t j = 0; j < 8; ++j) std::memcpy(p + 4 * (i + j), &word, 4);
    }
    for (; i < n; ++i) std::memcpy(p + 4 * i, &word, 4);
    return;
  }
  if (s.b == 0.0f && s.g == 0.0f && s.r == 0.0f && s.a == 0.0f) return;
  uint32_t i = 0;
#ifdef ZARN_X86
  if (kAvx2) {
    blend_run8(p, n, s.b, s.g, s.r, s.a, k);
    return;
  }
#endif
#ifdef __SSE2__
  // Four pixels a step, each lane the same operations as blend_bytes.
  const __m128 src = _mm_setr_ps(s.b, s.g, s.r, s.a), keep = _mm_set1_ps(k), top = _mm_set1_ps(255.0f);
  const __m128 magic = _mm_set1_ps(12582912.0f), zf = _mm_setzero_ps();
  const __m128i zero = _mm_setzero_si128();
  auto one = [&](__m128i wide) {
    __m128 v = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(wide), keep), src);
    v = _mm_min_ps(_mm_max_ps(v, zf), top);
    return _mm_cvttps_epi32(_mm_sub_ps(_mm_add_ps(v, magic), magic));
  };
  for (; i + 4 <= n; i += 4) {
    uint8_t* q = p + 4 * i;
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i lo = _mm_unpacklo_epi8(px, zero), hi = _mm_unpackhi_epi8(px, zero);
    const __m128i a = one(_mm_unpacklo_epi16(lo, zero)), b = one(_mm_unpackhi_epi16(lo, zero));
    const __m128i c = one(_mm_unpacklo_epi16(hi, zero)), d = one(_mm_unpackhi_epi16(hi, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
  }
#endif
  for (; i < n; ++i) blend_bytes(p + 4 * i, s, k);
}

}  // namespace zarn::cpu_boot
