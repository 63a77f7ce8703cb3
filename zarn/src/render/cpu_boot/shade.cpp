#include "zarn/src/render/cpu_boot/shade.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "zarn-base/src/log.h"
#include "zarn/src/render/cpu_boot/blend.h"
#include "zarn/src/render/cpu_boot/coverage.h"
#include "zarn/src/render/cpu_boot/over.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zarn::cpu_boot {
namespace {

bool any_radius(const Vec4& r) { return r.x != 0.0f || r.y != 0.0f || r.z != 0.0f || r.w != 0.0f; }

float signed_shrink(float r, float by) {
  const float m = std::max(std::fabs(r) - by, 0.0f);
  return r < 0.0f ? -m : m;
}

Vec4 shade_box(const Instance& in, V2 p, V2 q, V2 half, float soft) {
  const float d = sd_rounded(q, half, in.radii);
  const float bw = in.params.x;
  if (!(bw > 0.0f)) return mul4(in.fill, clampf(0.5f - d / (2.0f * soft), 0.0f, 1.0f));
  const Vec4& w = in.uv;
  const bool sides = w.z >= 0.0f && (w.x != 0.0f || w.y != 0.0f || w.z != 0.0f || w.w != 0.0f);
  float inner_d;
  if (sides) {
    const V2 ih{std::max(half.x - (w.y + w.w) / 2.0f, 0.0f), std::max(half.y - (w.x + w.z) / 2.0f, 0.0f)};
    const V2 ic{in.rect.x + half.x + (w.w - w.y) / 2.0f, in.rect.y + half.y + (w.x - w.z) / 2.0f};
    const Vec4 ir{signed_shrink(in.radii.x, std::max(w.x, w.w)), signed_shrink(in.radii.y, std::max(w.x, w.y)),
                  signed_shrink(in.radii.z, std::max(w.z, w.y)), signed_shrink(in.radii.w, std::max(w.z, w.w))};
    inner_d = sd_rounded({p.x - ic.x, p.y - ic.y}, ih, ir);
  } else {
    inner_d = d + bw;
  }
  return border_over(in.fill, in.border, d, inner_d, soft, bw, in.params.w, !sides && any_radius(in.radii));
}

Vec4 shade_inset_shadow(const Instance& in, V2 q, V2 half) {
  const float spread = in.params.x;
  const V2 ih{std::max(half.x - spread, 0.0f), std::max(half.y - spread, 0.0f)};
  const V2 s{q.x - in.uv.x, q.y - in.uv.y};
  float lit;
  if (in.params.z < 0.3f) {
    const Vec4 r2{signed_shrink(in.radii.x, spread), signed_shrink(in.radii.y, spread),
                  signed_shrink(in.radii.z, spread), signed_shrink(in.radii.w, spread)};
    lit = box_cov(s, ih, r2);
  } else {
    lit = shadow(s, ih, in.params.z, std::max(std::min(std::fabs(in.radii.x) - spread, std::min(ih.x, ih.y)), 0.0f));
  }
  return mul4(in.fill, box_cov(q, half, in.radii) * (1.0f - clampf(lit, 0.0f, 1.0f)));
}

struct StopEnds {
  float t0, t1;
  bool open_lo, open_hi;
};

StopEnds stop_ends(const Instance& in) {
  StopEnds e{in.params.x, in.params.w, false, false};
  if (e.t0 >= 1.5f) {
    e.t0 -= 2.0f;
    e.open_lo = true;
  }
  if (e.t1 >= 1.5f) {
    e.t1 -= 2.0f;
    e.open_hi = true;
  }
  return e;
}

float stop_t(const Instance& in, V2 p, V2 q) {
  if (in.uv.z > 0.0f) {
    return length2((p.x - in.rect.x - in.uv.x) / in.uv.z, (p.y - in.rect.y - in.uv.y) / in.uv.w);
  }
  return 0.5f + q.x * in.uv.x + q.y * in.uv.y;
}

bool stop_outside(const StopEnds& e, float t) { return (e.open_lo && t < e.t0) || (e.open_hi && t >= e.t1); }

float stop_mix(const StopEnds& e, float t) {
  if (e.t1 <= e.t0 + 1e-6f) return t >= e.t0 ? 1.0f : 0.0f;
  return clampf((t - e.t0) / (e.t1 - e.t0), 0.0f, 1.0f);
}

// A kind-11 pixel inside the interior: coverage and clip are 1 there.
void stop_interior_pixel(RasterContext& cx, const Instance& in, const StopEnds& e, uint32_t x, uint32_t y) {
  const V2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
  const V2 q{p.x - (in.rect.x + in.rect.z / 2.0f), p.y - (in.rect.y + in.rect.w / 2.0f)};
  const float t = stop_t(in, p, q);
  if (stop_outside(e, t)) return;
  const Vec4 c = mix4(in.fill, in.border, stop_mix(e, t));
  if (is_clear(c)) return;
  blend_tile_pixel(cx, x, y, c);
}

#ifdef __SSE2__
// Kind-0 boxes with circular corners four pixels at once: shade_box lane by lane, each lane
// the same IEEE operations as the scalar form (std::min(a, b) is minps(b, a) and
// std::max(a, b) is maxps(b, a), also for zeros and NaN).
struct BoxLanes {
  __m128 cx, cy, hx, hy, hmin, rtl, rtr, rbr, rbl;
  // Per-side rings: the inner box.
  __m128 icx, icy, ihx, ihy, ihmin, itl, itr, ibr, ibl;
  __m128 soft2, bw, pull, hide;
  bool ring, sides;
  bool unit_soft;  // soft2 is 1: a quotient by it is its dividend
  Vec4 fill, border;
};

inline __m128 min_of(__m128 a, __m128 b) { return _mm_min_ps(b, a); }
inline __m128 max_of(__m128 a, __m128 b) { return _mm_max_ps(b, a); }
inline __m128 clamp01(__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f)); }

inline __m128 sd_rounded4(__m128 px, __m128 py, __m128 hx, __m128 hy, __m128 hmin, __m128 tl, __m128 tr,
                          __m128 br, __m128 bl) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 right = _mm_cmpgt_ps(px, zero), below = _mm_cmpgt_ps(py, zero);
  const __m128 rr = _mm_or_ps(_mm_and_ps(below, br), _mm_andnot_ps(below, tr));
  const __m128 rl = _mm_or_ps(_mm_and_ps(below, bl), _mm_andnot_ps(below, tl));
  __m128 r = _mm_or_ps(_mm_and_ps(right, rr), _mm_andnot_ps(right, rl));
  r = min_of(r, hmin);
  const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 qx = _mm_add_ps(_mm_sub_ps(_mm_and_ps(px, abs_mask), hx), r);
  const __m128 qy = _mm_add_ps(_mm_sub_ps(_mm_and_ps(py, abs_mask), hy), r);
  const __m128 ox = max_of(qx, zero), oy = max_of(qy, zero);
  const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ox, ox), _mm_mul_ps(oy, oy)));
  return _mm_sub_ps(_mm_add_ps(min_of(max_of(qx, qy), zero), len), r);
}

bool box_lanes(const Instance& in, BoxLanes& b) {
  const Vec4& r = in.radii;
  if (!(r.x >= 0.0f && r.y >= 0.0f && r.z >= 0.0f && r.w >= 0.0f)) return false;
  const V2 half{in.rect.z / 2.0f, in.rect.w / 2.0f};
  b.cx = _mm_set1_ps(in.rect.x + half.x);
  b.cy = _mm_set1_ps(in.rect.y + half.y);
  b.hx = _mm_set1_ps(half.x);
  b.hy = _mm_set1_ps(half.y);
  b.hmin = _mm_set1_ps(std::min(half.x, half.y));
  b.rtl = _mm_set1_ps(r.x);
  b.rtr = _mm_set1_ps(r.y);
  b.rbr = _mm_set1_ps(r.z);
  b.rbl = _mm_set1_ps(r.w);
  const float soft = std::max(in.params.z, 0.5f);
  b.soft2 = _mm_set1_ps(2.0f * soft);
  b.unit_soft = 2.0f * soft == 1.0f;
  const float bw = in.params.x;
  b.ring = bw > 0.0f;
  b.bw = _mm_set1_ps(bw);
  b.fill = in.fill;
  b.border = in.border;
  const Vec4& w = in.uv;
  b.sides = w.z >= 0.0f && (w.x != 0.0f || w.y != 0.0f || w.z != 0.0f || w.w != 0.0f);
  if (b.ring && b.sides) {
    const V2 ih{std::max(half.x - (w.y + w.w) / 2.0f, 0.0f), std::max(half.y - (w.x + w.z) / 2.0f, 0.0f)};
    b.icx = _mm_set1_ps(in.rect.x + half.x + (w.w - w.y) / 2.0f);
    b.icy = _mm_set1_ps(in.rect.y + half.y + (w.x - w.z) / 2.0f);
    b.ihx = _mm_set1_ps(ih.x);
    b.ihy = _mm_set1_ps(ih.y);
    b.ihmin = _mm_set1_ps(std::min(ih.x, ih.y));
    b.itl = _mm_set1_ps(signed_shrink(r.x, std::max(w.x, w.w)));
    b.itr = _mm_set1_ps(signed_shrink(r.y, std::max(w.x, w.y)));
    b.ibr = _mm_set1_ps(signed_shrink(r.z, std::max(w.z, w.y)));
    b.ibl = _mm_set1_ps(signed_shrink(r.w, std::max(w.z, w.w)));
  }
  const float hide = clampf(in.border.w / clampf(in.params.w, 1e-6f, 1.0f), 0.0f, 1.0f);
  const bool shrink = !b.sides && any_radius(r);
  b.hide = _mm_set1_ps(hide);
  b.pull = _mm_set1_ps((shrink && hide > 0.999f) ? bw / 2.0f : 0.0f);
  return true;
}

inline __m128 by_soft(const BoxLanes& b, __m128 d) { return b.unit_soft ? d : _mm_div_ps(d, b.soft2); }

// The colours of the pixels whose centres are (px, py), channel by channel.
inline void box_colours4(const BoxLanes& b, __m128 px, __m128 py, __m128 out[4]) {
  const __m128 qx = _mm_sub_ps(px, b.cx), qy = _mm_sub_ps(py, b.cy);
  const __m128 d = sd_rounded4(qx, qy, b.hx, b.hy, b.hmin, b.rtl, b.rtr, b.rbr, b.rbl);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 cov = clamp01(_mm_sub_ps(half, by_soft(b, d)));
  const float* f = &b.fill.x;
  if (!b.ring) {
    for (int c = 0; c < 4; ++c) out[c] = _mm_mul_ps(_mm_set1_ps(f[c]), cov);
    return;
  }
  __m128 inner_d;
  if (b.sides) {
    inner_d = sd_rounded4(_mm_sub_ps(px, b.icx), _mm_sub_ps(py, b.icy), b.ihx, b.ihy, b.ihmin, b.itl, b.itr, b.ibr,
                          b.ibl);
  } else {
    inner_d = _mm_add_ps(d, b.bw);
  }
  const __m128 inner = clamp01(_mm_sub_ps(half, by_soft(b, inner_d)));
  const __m128 ring = max_of(_mm_sub_ps(cov, inner), _mm_setzero_ps());
  const __m128 under = clamp01(_mm_sub_ps(half, by_soft(b, _mm_add_ps(d, b.pull))));
  const __m128 keep = _mm_mul_ps(under, _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(b.hide, ring)));
  const float* e = &b.border.x;
  for (int c = 0; c < 4; ++c) {
    out[c] = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(e[c]), ring), _mm_mul_ps(_mm_set1_ps(f[c]), keep));
  }
}

#if defined(__x86_64__) || defined(__i386__)
// box_colours4 eight lanes wide: the same operations lane by lane.
ZARN_AVX2 __attribute__((always_inline)) inline __m256 wide(__m128 v) { return _mm256_set1_ps(_mm_cvtss_f32(v)); }
ZARN_AVX2 __attribute__((always_inline)) inline __m256 min8(__m256 a, __m256 b) { return _mm256_min_ps(b, a); }
ZARN_AVX2 __attribute__((always_inline)) inline __m256 max8(__m256 a, __m256 b) { return _mm256_max_ps(b, a); }
ZARN_AVX2 __attribute__((always_inline)) inline __m256 clamp01_8(__m256 v) {
  return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
}

ZARN_AVX2 __attribute__((always_inline)) inline __m256 sd_rounded8(__m256 px, __m256 py, __m256 hx, __m256 hy,
                                                                  __m256 hmin, __m256 tl, __m256 tr, __m256 br,
                                                                  __m256 bl) {
  const __m256 zero = _mm256_setzero_ps();
  const __m256 right = _mm256_cmp_ps(px, zero, _CMP_GT_OQ), below = _mm256_cmp_ps(py, zero, _CMP_GT_OQ);
  const __m256 rr = _mm256_or_ps(_mm256_and_ps(below, br), _mm256_andnot_ps(below, tr));
  const __m256 rl = _mm256_or_ps(_mm256_and_ps(below, bl), _mm256_andnot_ps(below, tl));
  __m256 r = _mm256_or_ps(_mm256_and_ps(right, rr), _mm256_andnot_ps(right, rl));
  r = min8(r, hmin);
  const __m256 abs_mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  const __m256 qx = _mm256_add_ps(_mm256_sub_ps(_mm256_and_ps(px, abs_mask), hx), r);
  const __m256 qy = _mm256_add_ps(_mm256_sub_ps(_mm256_and_ps(py, abs_mask), hy), r);
  const __m256 ox = max8(qx, zero), oy = max8(qy, zero);
  const __m256 len = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(ox, ox), _mm256_mul_ps(oy, oy)));
  return _mm256_sub_ps(_mm256_add_ps(min8(max8(qx, qy), zero), len), r);
}

ZARN_AVX2 __attribute__((always_inline)) inline __m256 by_soft8(const BoxLanes& b, __m256 d) {
  return b.unit_soft ? d : _mm256_div_ps(d, wide(b.soft2));
}

ZARN_AVX2 __attribute__((always_inline)) inline void box_colours8(const BoxLanes& b, __m256 px, __m256 py,
                                                                 __m256 out[4]) {
  const __m256 qx = _mm256_sub_ps(px, wide(b.cx)), qy = _mm256_sub_ps(py, wide(b.cy));
  const __m256 d = sd_rounded8(qx, qy, wide(b.hx), wide(b.hy), wide(b.hmin), wide(b.rtl), wide(b.rtr), wide(b.rbr),
                               wide(b.rbl));
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 cov = clamp01_8(_mm256_sub_ps(half, by_soft8(b, d)));
  const float* f = &b.fill.x;
  if (!b.ring) {
    for (int c = 0; c < 4; ++c) out[c] = _mm256_mul_ps(_mm256_set1_ps(f[c]), cov);
    return;
  }
  __m256 inner_d;
  if (b.sides) {
    inner_d = sd_rounded8(_mm256_sub_ps(px, wide(b.icx)), _mm256_sub_ps(py, wide(b.icy)), wide(b.ihx), wide(b.ihy),
                          wide(b.ihmin), wide(b.itl), wide(b.itr), wide(b.ibr), wide(b.ibl));
  } else {
    inner_d = _mm256_add_ps(d, wide(b.bw));
  }
  const __m256 inner = clamp01_8(_mm256_sub_ps(half, by_soft8(b, inner_d)));
  const __m256 ring = max8(_mm256_sub_ps(cov, inner), _mm256_setzero_ps());
  const __m256 under = clamp01_8(_mm256_sub_ps(half, by_soft8(b, _mm256_add_ps(d, wide(b.pull)))));
  const __m256 keep =
      _mm256_mul_ps(under, _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(wide(b.hide), ring)));
  const float* e = &b.border.x;
  for (int c = 0; c < 4; ++c) {
    out[c] = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(e[c]), ring), _mm256_mul_ps(_mm256_set1_ps(f[c]), keep));
  }
}

// The source words of pixels [x + i, x + i + 8) of the row at py, and the first `count` of them
// shown.
ZARN_AVX2 __attribute__((always_inline)) inline __m256i box_group_words8(const BoxLanes& b, uint32_t x, uint32_t i,
                                                                        __m256 py, uint32_t count, uint32_t& lanes) {
  const __m256 steps = _mm256_setr_ps(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 px = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(x + i)), steps);
  __m256 c[4];
  box_colours8(b, px, py, c);
  const __m256 on = _mm256_or_ps(
      _mm256_or_ps(_mm256_cmp_ps(c[0], zero, _CMP_NEQ_UQ), _mm256_cmp_ps(c[1], zero, _CMP_NEQ_UQ)),
      _mm256_or_ps(_mm256_cmp_ps(c[2], zero, _CMP_NEQ_UQ), _mm256_cmp_ps(c[3], zero, _CMP_NEQ_UQ)));
  lanes = uint32_t(_mm256_movemask_ps(on)) & ((1u << count) - 1u);
  return source_words8(c[0], c[1], c[2], c[3]);
}

// Pixels [x, x + n) of row y, all with clip alpha 1, blended straight into the frame eight at a
// time, the last step masked where its spare lanes pass the tile's end column (else blended whole,
// their words cleared); the bytes of shade_box_pixels4. Returns the pixels shown.
ZARN_AVX2 uint64_t shade_box_run8(uint8_t* dst, const BoxLanes& b, uint32_t x, uint32_t y, uint32_t n,
                                  uint32_t tile_end) {
  const __m256 py = _mm256_set1_ps(static_cast<float>(y) + 0.5f);
  uint64_t shown = 0;
  auto group = [&](uint32_t i, uint32_t count) ZARN_AVX2 __attribute__((always_inline)) {
    uint32_t lanes = 0;
    const __m256i words = box_group_words8(b, x, i, py, count, lanes);
    if (lanes == 0) return;
    shown += uint32_t(__builtin_popcount(lanes));
    if (count < 8 && x + i + 8 <= tile_end) {
      over8_at(dst + 4 * i, _mm256_and_si256(words, first_lanes(count)), 8);
      return;
    }
    over8_at(dst + 4 * i, words, count);
  };
  // Whole groups with their lane count fixed, then the last one.
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) group(i, 8);
  if (i < n) group(i, n - i);
  return shown;
}

// The source words shade_box_run8 blends for pixels [x, x + n) of row y, in whole groups of eight
// (lanes past n as well). Returns the pixels shown.
ZARN_AVX2 uint64_t box_words8(const BoxLanes& b, uint32_t x, uint32_t y, uint32_t n, uint32_t* words) {
  const __m256 py = _mm256_set1_ps(static_cast<float>(y) + 0.5f);
  uint64_t shown = 0;
  for (uint32_t i = 0; i < n; i += 8) {
    uint32_t lanes = 0;
    const __m256i group = box_group_words8(b, x, i, py, std::min(8u, n - i), lanes);
    shown += uint32_t(__builtin_popcount(lanes));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + i), group);
  }
  return shown;
}

// n pixels from dst under their own source words, in each of `rows` rows one stride apart. A
// word of 0 leaves its pixel as it was, so a step shade_box_run8 passes over blends to the same
// bytes; where the last step's spare lanes lie in the tile (`room` pixels from dst) it is blended
// whole with their words cleared, unmasked.
ZARN_AVX2 void words_block8(uint8_t* dst, size_t stride, uint32_t rows, const uint32_t* words, uint32_t n,
                            uint32_t room) {
  const uint32_t i = n & ~7u;
  const __m256i tail =
      i < n ? _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i)), first_lanes(n - i))
            : _mm256_setzero_si256();
  for (uint32_t y = 0; y < rows; ++y, dst += stride) {
    for (uint32_t j = 0; j < i; j += 8) {
      over8_at(dst + 4 * j, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + j)), 8);
    }
    if (i == n) continue;
    over8_at(dst + 4 * i, tail, i + 8 <= room ? 8 : n - i);
  }
}

// Pixels [x, x + n) of row y as shade_box_run8 blends them, where the columns [m0, m1) among them
// have one colour: those blend its word, worked out once. Returns the pixels shown.
ZARN_AVX2 uint64_t shade_box_run8_flat(uint8_t* dst, const BoxLanes& b, uint32_t x, uint32_t y, uint32_t n,
                                       uint32_t m0, uint32_t m1, uint32_t tile_end) {
  uint64_t shown = 0;
  if (m0 > x) shown += shade_box_run8(dst, b, x, y, m0 - x, tile_end);
  uint32_t on = 0;
  const __m256i words = box_group_words8(b, m0, 0, _mm256_set1_ps(static_cast<float>(y) + 0.5f), 1, on);
  // A colour shown in no channel is clear: its word leaves the pixels as they were.
  if (on != 0) {
    shown += m1 - m0;
    word_over8(dst + 4 * (m0 - x), m1 - m0, static_cast<uint32_t>(_mm256_cvtsi256_si32(words)));
  }
  if (x + n > m1) shown += shade_box_run8(dst + 4 * (m1 - x), b, m1, y, x + n - m1, tile_end);
  return shown;
}
#endif

// Where a box's four radii are the same and a row's qy (sd_rounded's |y| − half + r) is at most 0
// and at most every qx of a run of columns, each of their distances is min(qx, 0) + qx⁺ − r, the
// same in every such row: their colours repeat from row to row down the box's straight sides.
struct StraightSides {
  bool ok = false;
  float cy = 0, hy = 0, r = 0;
};

StraightSides straight_sides(const BoxLanes& b) {
  StraightSides s;
  const float tl = _mm_cvtss_f32(b.rtl);
  s.ok = !b.sides && std::bit_cast<uint32_t>(tl) == std::bit_cast<uint32_t>(_mm_cvtss_f32(b.rtr)) &&
         std::bit_cast<uint32_t>(tl) == std::bit_cast<uint32_t>(_mm_cvtss_f32(b.rbr)) &&
         std::bit_cast<uint32_t>(tl) == std::bit_cast<uint32_t>(_mm_cvtss_f32(b.rbl));
  const float hmin = _mm_cvtss_f32(b.hmin);
  s.r = hmin < tl ? hmin : tl;  // min_of(r, hmin), as the lanes take it
  s.cy = _mm_cvtss_f32(b.cy);
  s.hy = _mm_cvtss_f32(b.hy);
  return s;
}

// The least qx of columns [x0, x1), as sd_rounded4 works it out; NaN where any is NaN.
float least_qx(const BoxLanes& b, const StraightSides& s, uint32_t x0, uint32_t x1) {
  const float cx = _mm_cvtss_f32(b.cx), hx = _mm_cvtss_f32(b.hx);
  float least = INFINITY;
  for (uint32_t x = x0; x < x1; ++x) {
    const float qx = (std::fabs((static_cast<float>(x) + 0.5f) - cx) - hx) + s.r;
    if (qx != qx) return qx;
    if (qx < least) least = qx;
  }
  return least;
}

bool straight_row(const StraightSides& s, uint32_t y, float least) {
  const float qy = (std::fabs((static_cast<float>(y) + 0.5f) - s.cy) - s.hy) + s.r;
  return qy <= 0.0f && qy <= least;
}

// The same down a box's straight top and bottom: in a row whose qy is at least 0, each column
// whose qx is at most 0 has the distance qy⁺ − r, so all of them have one colour. Those columns
// of [x0, x1), found from each end (qx falls, then rises, along a row); none where either end
// lies more than `reach` columns from them.
struct FlatMiddle {
  uint32_t m0 = 0, m1 = 0;
  // The span they were found in.
  bool known = false;
  uint32_t x0 = 0, x1 = 0;
};

bool top_or_bottom_row(const StraightSides& s, uint32_t y) {
  return (std::fabs((static_cast<float>(y) + 0.5f) - s.cy) - s.hy) + s.r >= 0.0f;
}

FlatMiddle flat_middle(const BoxLanes& b, const StraightSides& s, uint32_t x0, uint32_t x1, uint32_t reach) {
  const float cx = _mm_cvtss_f32(b.cx), hx = _mm_cvtss_f32(b.hx);
  auto flat = [&](uint32_t x) { return (std::fabs((static_cast<float>(x) + 0.5f) - cx) - hx) + s.r <= 0.0f; };
  FlatMiddle m{.known = true, .x0 = x0, .x1 = x1};
  uint32_t a = x0;
  while (a < x1 && a - x0 <= reach && !flat(a)) ++a;
  if (a >= x1 || a - x0 > reach) return m;
  uint32_t e = x1;
  while (e > a && x1 - e <= reach && !flat(e - 1)) --e;
  if (x1 - e > reach) return m;
  m.m0 = a;
  m.m1 = e;
  return m;
}

#if defined(__x86_64__) || defined(__i386__)
// shade_box_run8 of row y's pixels [x0, x1), the middle columns of a straight top or bottom row
// under their one word; `middle` keeps where they lie for the next row of the same span.
uint64_t shade_box_row8(uint8_t* dst, const BoxLanes& b, const StraightSides& s, FlatMiddle& middle, uint32_t x0,
                        uint32_t x1, uint32_t y, uint32_t tile_end) {
  if (x1 - x0 >= 32 && top_or_bottom_row(s, y)) {
    if (!middle.known || middle.x0 != x0 || middle.x1 != x1) middle = flat_middle(b, s, x0, x1, 24);
    if (middle.m1 >= middle.m0 + 16) return shade_box_run8_flat(dst, b, x0, y, x1 - x0, middle.m0, middle.m1, tile_end);
  }
  return shade_box_run8(dst, b, x0, y, x1 - x0, tile_end);
}
#endif

// cpu_shade_pixel of the four pixels x .. x + 3 of row y, or of the first `count` of them: the
// others get a clear colour, which leaves them as they were.
void shade_box_pixels4(RasterContext& cx, const BoxLanes& b, const UnpackedClip& clip, uint32_t x, uint32_t y,
                       float clip_lo, float clip_hi, uint32_t count = 4) {
  const float fx = static_cast<float>(x);
  const __m128 px = _mm_add_ps(_mm_set1_ps(fx), _mm_setr_ps(0.5f, 1.5f, 2.5f, 3.5f));
  const float fy = static_cast<float>(y) + 0.5f;
  __m128 c[4];
  box_colours4(b, px, _mm_set1_ps(fy), c);
  if (count < 4) {
    const __m128 keep = _mm_castsi128_ps(
        _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(count)), _mm_setr_epi32(0, 1, 2, 3)));
    for (__m128& ch : c) ch = _mm_and_ps(ch, keep);
  }
  const __m128 zero = _mm_setzero_ps();
  const __m128 shown = _mm_or_ps(_mm_or_ps(_mm_cmpneq_ps(c[0], zero), _mm_cmpneq_ps(c[1], zero)),
                                 _mm_or_ps(_mm_cmpneq_ps(c[2], zero), _mm_cmpneq_ps(c[3], zero)));
  const int lanes = _mm_movemask_ps(shown);
  if (lanes == 0) return;
  static constexpr uint8_t kLaneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  cx.stats.edge_px += kLaneCount[lanes];
  if (!(fx + 0.5f >= clip_lo && fx + 3.5f <= clip_hi)) {
    alignas(16) float f[4];
    for (int k = 0; k < 4; ++k) {
      const float pxk = fx + 0.5f + static_cast<float>(k);
      f[k] = (pxk >= clip_lo && pxk <= clip_hi) ? 1.0f : clip_alpha_cpu(clip, {pxk, fy});
    }
    const __m128 fv = _mm_load_ps(f);
    for (__m128& ch : c) ch = _mm_mul_ps(ch, fv);
  }
  if (cx.depth == 0) {
    blend_frame_pixels4(frame_pixel(cx, x, y, 4), c[0], c[1], c[2], c[3]);
    return;
  }
  alignas(16) float ch[4][4];
  for (int k = 0; k < 4; ++k) _mm_store_ps(ch[k], c[k]);
  for (int k = 0; k < 4; ++k) {
    const Vec4 col{ch[0][k], ch[1][k], ch[2][k], ch[3][k]};
    if (is_clear(col)) continue;
    blend_tile_pixel(cx, x + static_cast<uint32_t>(k), y, col);
  }
}
#endif

}  // namespace

Vec4 shade_colour(const Instance& in, uint32_t kind, uint32_t x, uint32_t y) {
  const V2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
  const V2 half{in.rect.z / 2.0f, in.rect.w / 2.0f};
  const V2 q{p.x - (in.rect.x + half.x), p.y - (in.rect.y + half.y)};
  const float soft = std::max(in.params.z, 0.5f);
  switch (kind) {
    case 0:
      return shade_box(in, p, q, half, soft);
    case 3:
      return shade_inset_shadow(in, q, half);
    case 4: {
      const float d = sd_rounded(q, half, in.radii);
      const float t = clampf((p.y - in.rect.y) / std::max(in.rect.w, 1.0f), 0.0f, 1.0f);
      const float bw = in.params.x;
      if (bw > 0.0f) {
        return border_over(in.fill, mix4(in.border, in.uv, t), d, d + bw, soft, bw, in.params.w,
                           any_radius(in.radii));
      }
      return mul4(mix4(in.fill, in.uv, t), clampf(0.5f - d / (2.0f * soft), 0.0f, 1.0f));
    }
    case 5:
      return mul4(in.fill,
                  segment(p, {in.radii.x, in.radii.y}, {in.radii.z, in.radii.w}, in.params.x, in.params.z > 0.5f));
    case 6: {
      const uint32_t bits = sat_u32(in.params.x + 0.5f);
      return mul4(in.fill, triangle(p, {in.radii.x, in.radii.y}, {in.radii.z, in.radii.w}, {in.uv.x, in.uv.y}, bits));
    }
    case 10: {
      const float d = sd_rounded(q, half, in.radii);
      const float bw = in.params.x;
      const float ring = clampf(0.5f - d / (2.0f * soft), 0.0f, 1.0f) -
                         clampf(0.5f - (d + bw) / (2.0f * soft), 0.0f, 1.0f);
      const float t = clampf((p.y - in.rect.y) / std::max(in.rect.w, 1.0f), 0.0f, 1.0f);
      const ArcPos a = ring_arc({p.x - in.rect.x, p.y - in.rect.y}, {in.rect.z, in.rect.w}, in.radii, bw);
      return mul4(mix4(in.fill, in.border, t), ring * dash_cov(a.s, a.total, in.uv.x, in.uv.y, in.uv.z));
    }
    case 11: {
      const StopEnds e = stop_ends(in);
      const float t = stop_t(in, p, q);
      if (stop_outside(e, t)) return {};
      const float cov = clampf(0.5f - sd_rounded(q, half, in.radii) / (2.0f * soft), 0.0f, 1.0f);
      return mul4(mix4(in.fill, in.border, stop_mix(e, t)), cov);
    }
    default:
      return {};
  }
}

void cpu_shade_pixel(RasterContext& cx, const Instance& inst, uint32_t kind, const UnpackedClip& clip, uint32_t x,
                     uint32_t y, float clip_lo, float clip_hi) {
  Vec4 c = shade_colour(inst, kind, x, y);
  if (is_clear(c)) return;
  const float px = static_cast<float>(x) + 0.5f;
  float f = 1.0f;
  if (!(px >= clip_lo && px <= clip_hi)) f = clip_alpha_cpu(clip, {px, static_cast<float>(y) + 0.5f});
  cx.stats.edge_px += 1;
  if (!(f > 0.0f)) return;
  if (f != 1.0f) c = mul4(c, f);
  blend_tile_pixel(cx, x, y, c);
}

namespace {

// A box with no border or corners, its edges on whole pixels and the narrowest edge ramp,
// in a finite colour: every pixel centre outside it lies at least half a pixel out (exactly,
// at these sizes), where its coverage is 0 and the pixel is left as it was.
bool whole_pixel_box(const Instance& in) {
  auto whole = [](float v) { return std::fabs(v) < 1048576.0f && v == std::floor(v); };
  return !(in.params.x > 0.0f) && in.params.z <= 0.5f && in.radii.x == 0.0f && in.radii.y == 0.0f &&
         in.radii.z == 0.0f && in.radii.w == 0.0f && whole(in.rect.x) && whole(in.rect.y) && whole(in.rect.z) &&
         whole(in.rect.w) && in.rect.z >= 0.0f && in.rect.w >= 0.0f && std::isfinite(in.fill.x) &&
         std::isfinite(in.fill.y) && std::isfinite(in.fill.z) && std::isfinite(in.fill.w);
}

}  // namespace

void shade_instance_rows(RasterContext& cx, const Instance& in, uint32_t kind, const PixelBounds& bounds,
                         const UnpackedClip& clip, const ShapeInterior& shape) {
  PixelBounds bd = bounds;
  if (kind == 0 && whole_pixel_box(in)) {
    // Only the pixels inside the box can change.
    const float x0 = std::max(in.rect.x, 0.0f), y0 = std::max(in.rect.y, 0.0f);
    const float x1 = std::max(in.rect.x + in.rect.z, 0.0f), y1 = std::max(in.rect.y + in.rect.w, 0.0f);
    bd.x0 = std::max(bd.x0, static_cast<uint32_t>(x0));
    bd.y0 = std::max(bd.y0, static_cast<uint32_t>(y0));
    bd.x1 = std::min(bd.x1, static_cast<uint32_t>(x1));
    bd.y1 = std::min(bd.y1, static_cast<uint32_t>(y1));
    if (bd.x1 <= bd.x0 || bd.y1 <= bd.y0) return;
    // Every pixel centre inside the clip's full-alpha area and no later opaque box over it: its
    // band plan would be bands of one span over these bounds, all in its interior (half a pixel
    // in from whole edges), and each band filled as runs. The same runs, with no plan.
    const Vec4& c = clip.rect;
    const float fx0 = static_cast<float>(bd.x0) + 0.5f, fx1 = static_cast<float>(bd.x1 - 1) + 0.5f;
    const float fy0 = static_cast<float>(bd.y0) + 0.5f, fy1 = static_cast<float>(bd.y1 - 1) + 0.5f;
    if (!clip.rounded && c.y + clip.inset[kTop] <= fy0 && c.w - clip.inset[kBottom] >= fy1 &&
        c.x + clip.inset[kLeft] <= fx0 && c.z - clip.inset[kRight] >= fx1 && !centres_hidden_later(cx, bd)) {
      fill_rows(cx, bd.x0, bd.x1, bd.y0, bd.y1, in.fill);
      return;
    }
  }
  plan_bands(cx, bd, shape, clip);
  const std::vector<RowBand>& bands = cx.bands;
  if (bands.empty()) return;
  const float cx_centre = in.rect.x + in.rect.z / 2.0f;
  const float cy_centre = in.rect.y + in.rect.w / 2.0f;
  const bool gradient_fill = kind == 4 && !(in.params.x > 0.0f);
  const bool stops = kind == 11;
  const StopEnds ends = stop_ends(in);
#ifdef __SSE2__
  BoxLanes lanes;
  const bool wide = kind == 0 && box_lanes(in, lanes);
#endif
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
  const StraightSides straight = wide ? straight_sides(lanes) : StraightSides{};
#endif
#if defined(__x86_64__) || defined(__i386__)
  FlatMiddle middle;
#endif
  // Pixels [x0, x1) of row y shaded one by one (four at a time where they can be).
  auto shade_edge = [&](uint32_t x0, uint32_t x1, uint32_t y, const RowBand& band) {
    uint32_t x = x0;
#ifdef __SSE2__
    if (wide) {
#if defined(__x86_64__) || defined(__i386__)
      // Eight at a time where the clip leaves every pixel whole: the whole edge if it can, the
      // short edges of a box's straight sides one masked step each.
      if (kAvx2 && cx.depth == 0 && x < x1 && static_cast<float>(x) + 0.5f >= band.clip_lo &&
          static_cast<float>(x1 - 1) + 0.5f <= band.clip_hi) {
        uint8_t* const dst = frame_pixel(cx, x, y, x1 - x);
        cx.stats.edge_px += straight.ok ? shade_box_row8(dst, lanes, straight, middle, x, x1, y, cx.tx1)
                                        : shade_box_run8(dst, lanes, x, y, x1 - x, cx.tx1);
        return;
      }
      const uint32_t n8 = (x1 - x) & ~7u;
      if (kAvx2 && cx.depth == 0 && n8 > 0 && static_cast<float>(x) + 0.5f >= band.clip_lo &&
          static_cast<float>(x + n8 - 1) + 0.5f <= band.clip_hi) {
        cx.stats.edge_px += shade_box_run8(frame_pixel(cx, x, y, n8), lanes, x, y, n8, cx.tx1);
        x += n8;
      }
#endif
      for (; x + 4 <= x1; x += 4) shade_box_pixels4(cx, lanes, clip, x, y, band.clip_lo, band.clip_hi);
      // The last one to three as four lanes, where the other lanes still lie in the tile.
      if (x < x1 && x + 4 <= cx.tx1) {
        shade_box_pixels4(cx, lanes, clip, x, y, band.clip_lo, band.clip_hi, x1 - x);
        x = x1;
      }
    }
#endif
    for (; x < x1; ++x) cpu_shade_pixel(cx, in, kind, clip, x, y, band.clip_lo, band.clip_hi);
  };
  // A band's edges in its straight rows blend the words of their first such row (left, right).
  struct EdgeWords {
    bool ok = false, made = false;
    uint32_t x0 = 0, x1 = 0;
    float least = 0;
    uint64_t shown = 0;
    alignas(32) uint32_t words[kTileW + 8];
  };
  EdgeWords edge_words[2];
  // Pixels [x0, x1) of row y, one of the band's edges.
  auto edge_of = [&](EdgeWords& w, uint32_t x0, uint32_t x1, uint32_t y, const RowBand& band) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    if (w.ok && w.x0 == x0 && w.x1 == x1 && straight_row(straight, y, w.least)) {
      if (!w.made) {
        w.shown = box_words8(lanes, x0, y, x1 - x0, w.words);
        w.made = true;
      }
      cx.stats.edge_px += w.shown;
      words_block8(frame_pixel(cx, x0, y, x1 - x0), cx.pixels.stride, 1, w.words, x1 - x0, cx.tx1 - x0);
      return;
    }
#else
    (void)w;
#endif
    shade_edge(x0, x1, y, band);
  };
  auto edge_words_of = [&](EdgeWords& w, uint32_t x0, uint32_t x1, const RowBand& band) {
    w.x0 = x0;
    w.x1 = x1;
    w.made = false;
    w.ok = false;
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    // Where shade_edge blends the edge whole, eight wide.
    w.ok = straight.ok && kAvx2 && cx.depth == 0 && x0 < x1 && x1 - x0 <= kTileW &&
           static_cast<float>(x0) + 0.5f >= band.clip_lo && static_cast<float>(x1 - 1) + 0.5f <= band.clip_hi;
    if (w.ok) w.least = least_qx(lanes, straight, x0, x1);
#else
    (void)band;
#endif
  };
  // A band whose spans all lie in its interior columns, under one colour for every row: its
  // rows are runs only, filled together.
  const bool flat = !gradient_fill && !stops;
  auto all_interior = [](const RowBand& band) {
    for (uint64_t s = 0; s < band.span_count; ++s) {
      if (band.spans[s][0] > band.spans[s][1]) fatal("a band span runs backwards");
      if (!(band.ix0 <= band.spans[s][0] && band.spans[s][1] <= band.ix1)) return false;
    }
    return true;
  };
  size_t bi = 0;
  size_t filled = bands.size();  // the band whose interior runs are blended
  for (uint32_t y = bd.y0; y < bd.y1; ++y) {
    while (bi < bands.size() && bands[bi].end_row <= y) ++bi;
    if (bi == bands.size()) break;
    const RowBand& band = bands[bi];
    if (flat && all_interior(band)) {
      const uint32_t y_end = std::min(band.end_row, bd.y1);
      for (uint64_t s = 0; s < band.span_count; ++s)
        fill_rows(cx, band.spans[s][0], band.spans[s][1], y, y_end, in.fill);
      y = y_end - 1;
      continue;
    }
    if (flat && filled != bi) {
      // One colour and the same interior columns in every row of the band: its interior runs
      // go as one block. They share no pixel with the rows' edges, so the order is free.
      filled = bi;
      const uint32_t y_end = std::min(band.end_row, bd.y1);
      for (uint64_t s = 0; s < band.span_count; ++s) {
        const uint32_t a = std::max(band.ix0, band.spans[s][0]), b = std::min(band.ix1, band.spans[s][1]);
        if (a < b) fill_rows(cx, a, b, y, y_end, in.fill);
      }
      if (band.span_count > 0) {
        const uint32_t sx0 = band.spans[0][0], sx1 = band.spans[0][1];
        edge_words_of(edge_words[0], sx0, std::clamp(band.ix0, sx0, sx1), band);
        edge_words_of(edge_words[1], std::max(std::min(band.ix1, sx1), sx0), sx1, band);
      }
    }
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    if (flat && band.span_count == 1) {
      // Rows whose edges both blend the words of the band's first straight row (or have no edge
      // on a side) go one after another, without the rest of a row's steps.
      const uint32_t sx0 = band.spans[0][0], sx1 = band.spans[0][1];
      const uint32_t e0 = std::clamp(band.ix0, sx0, sx1), e1 = std::max(std::min(band.ix1, sx1), sx0);
      auto straight_edge = [&](const EdgeWords& w, uint32_t x0, uint32_t x1, uint32_t row) {
        return x0 == x1 || (w.ok && w.x0 == x0 && w.x1 == x1 && straight_row(straight, row, w.least));
      };
      const uint32_t y_end = std::min(band.end_row, bd.y1);
      uint32_t last = y;
      while (last < y_end && straight_edge(edge_words[0], sx0, e0, last) &&
             straight_edge(edge_words[1], e1, sx1, last)) {
        ++last;
      }
      if (last > y + 1) {
        for (EdgeWords* w : {&edge_words[0], &edge_words[1]}) {
          if (w->x0 == w->x1 || w->made) continue;
          w->shown = box_words8(lanes, w->x0, y, w->x1 - w->x0, w->words);
          w->made = true;
        }
        // Each edge down all the rows at once: the two share no pixel.
        for (const EdgeWords* w : {&edge_words[0], &edge_words[1]}) {
          if (w->x0 == w->x1) continue;
          const uint32_t n = w->x1 - w->x0;
          cx.stats.edge_px += w->shown * (last - y);
          uint8_t* const dst = frame_pixel(cx, w->x0, y, n);
          (void)frame_pixel(cx, w->x0, last - 1, n);
          words_block8(dst, cx.pixels.stride, last - y, w->words, n, cx.tx1 - w->x0);
        }
        y = last - 1;
        continue;
      }
    }
#endif
    const float fy = static_cast<float>(y) + 0.5f;
    Vec4 row_colour = in.fill;
    if (gradient_fill) {
      const float t = clampf((fy - in.rect.y) / std::max(in.rect.w, 1.0f), 0.0f, 1.0f);
      row_colour = mix4(in.fill, in.uv, t);
    } else if (stops && !(in.uv.z > 0.0f)) {
      const float ta = ((static_cast<float>(bd.x0) + 0.5f) - cx_centre) * in.uv.x + (fy - cy_centre) * in.uv.y + 0.5f;
      const float tb = ((static_cast<float>(bd.x1) - 0.5f) - cx_centre) * in.uv.x + (fy - cy_centre) * in.uv.y + 0.5f;
      if (ends.open_lo && ta < ends.t0 && tb < ends.t0) continue;
      if (ends.open_hi && ta >= ends.t1 && tb >= ends.t1) continue;
    }
    for (uint64_t s = 0; s < band.span_count; ++s) {
      const uint32_t sx0 = band.spans[s][0], sx1 = band.spans[s][1];
      if (sx0 > sx1) fatal("a band span runs backwards");
      const uint32_t e = std::clamp(band.ix0, sx0, sx1);
      edge_of(edge_words[0], sx0, e, y, band);
      const uint32_t a = std::max(band.ix0, sx0), b = std::min(band.ix1, sx1);
      if (a < b) {
        if (stops) {
          for (uint32_t x = a; x < b; ++x) stop_interior_pixel(cx, in, ends, x, y);
        } else if (!flat) {
          fill_run(cx, a, b, y, row_colour);
        }
      }
      edge_of(edge_words[1], std::max(std::min(band.ix1, sx1), sx0), sx1, y, band);
    }
  }
}

}  // namespace zarn::cpu_boot
