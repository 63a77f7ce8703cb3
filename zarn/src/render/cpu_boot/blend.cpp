#include "zarn/src/render/cpu_boot/blend.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "zarn-base/src/log.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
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

uint8_t to_byte(float v) { return static_cast<uint8_t>(round_even(clampf(v, 0.0f, 255.0f))); }

using Source = BlendSource;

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
inline void blend_bytes(uint8_t* p, const Source& s, float k) {
  p[0] = to_byte(static_cast<float>(p[0]) * k + s.b);
  p[1] = to_byte(static_cast<float>(p[1]) * k + s.g);
  p[2] = to_byte(static_cast<float>(p[2]) * k + s.r);
  p[3] = to_byte(static_cast<float>(p[3]) * k + s.a);
}
#endif

uint8_t* frame_at(RasterContext& cx, uint32_t x, uint32_t y, uint32_t count) {
  const uint64_t off = uint64_t{y} * cx.pixels.stride + uint64_t{x} * 4;
  if (off + uint64_t{count} * 4 > cx.pixels.len) fatal("a frame pixel was written past the end of the frame");
  return cx.pixels.pixels + off;
}

Vec4* layer_at(RasterContext& cx, uint32_t x, uint32_t y) {
  if (x < cx.tx0 || y < cx.ty0 || x - cx.tx0 >= kTileW || y - cx.ty0 >= kTileH) {
    fatal("a layer pixel was written outside the tile");
  }
  return &cx.layers[cx.depth - 1].px[(x - cx.tx0) + kTileW * (y - cx.ty0)];
}

}  // namespace

bool has_hw_half() { return kHwHalf; }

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
  // The largest channel; a NaN channel is ignored.
  float m = colour.x;
  m = colour.y > m || m != m ? colour.y : m;
  m = colour.z > m || m != m ? colour.z : m;
  m = colour.w > m || m != m ? colour.w : m;
  if (!(m * 255.0f > 0.5f)) return;
  uint8_t* p = frame_at(cx, x, y, 1);
#ifdef __SSE2__
  // source_bytes and blend_bytes in one: the same IEEE operations, four lanes at once.
  __m128 v = _mm_mul_ps(_mm_loadu_ps(&colour.x), _mm_set1_ps(255.0f));
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  const __m128 magic = _mm_set1_ps(12582912.0f);
  v = _mm_sub_ps(_mm_add_ps(v, magic), magic);
  const __m128 src = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));  // b, g, r, a
  const float k = 1.0f - _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))) / 255.0f;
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
  const Source s = source_bytes(colour);
  blend_bytes(p, s, 1.0f - s.a / 255.0f);
#endif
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
  const float k = 1.0f - s.a / 255.0f;
  uint8_t* p = frame_at(cx, x0, y, n);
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
  // A colour run again (the next row of the same instance): every output byte is a
  // function of the old byte alone, so a table of the same formula serves the rest.
  BlendTable& t = cx.blend_table;
  const bool same = t.key.b == s.b && t.key.g == s.g && t.key.r == s.r && t.key.a == s.a;
  if (!same) {
    t.key = s;
    t.built = false;
    for (uint32_t i = 0; i < n; ++i) blend_bytes(p + 4 * i, s, k);
    return;
  }
  if (!t.built) {
    const float add[4] = {s.b, s.g, s.r, s.a};
    for (int c = 0; c < 4; ++c) {
      for (int v = 0; v < 256; ++v) t.lut[c][v] = to_byte(static_cast<float>(v) * k + add[c]);
    }
    t.built = true;
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* q = p + 4 * i;
    q[0] = t.lut[0][q[0]];
    q[1] = t.lut[1][q[1]];
    q[2] = t.lut[2][q[2]];
    q[3] = t.lut[3][q[3]];
  }
}

}  // namespace zarn::cpu_boot
