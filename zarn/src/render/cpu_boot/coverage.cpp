#include "zarn/src/render/cpu_boot/coverage.h"

#include <array>
#include <type_traits>
#include <utility>

#include "zarn/src/render/cpu_boot/simd.h"

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace zarn::cpu_boot {
namespace {

float corner_radius(V2 p, const Vec4& r) {
  if (p.x > 0.0f) return p.y > 0.0f ? r.z : r.y;
  return p.y > 0.0f ? r.w : r.x;
}

float sign_of(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
V2 sub(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }

}  // namespace

float sd_rounded(V2 p, V2 half, const Vec4& radii) {
  float r = corner_radius(p, radii);
  const float hmin = std::min(half.x, half.y);
  if (r < 0.0f) {
    const float rc = std::min(-r, hmin);
    const float e = kContinuousK * rc;
    const float qx = half.x - std::fabs(p.x);
    const float qy = half.y - std::fabs(p.y);
    const float vx = e - qx;
    const float vy = e - qy;
    if (vx <= 0.0f || vy <= 0.0f) return std::max(-qx, -qy);
    const float u = std::atan2(vy, vx) * 1.27323949f - 1.0f;
    const float u2 = u * u;
    return length2(vx, vy) -
           e * (1.14602292f + u2 * (-0.375731587f + u2 * (0.307966113f - 0.0772435367f * u2)));
  }
  r = std::min(r, hmin);
  const float qx = std::fabs(p.x) - half.x + r;
  const float qy = std::fabs(p.y) - half.y + r;
  return std::min(std::max(qx, qy), 0.0f) + length2(std::max(qx, 0.0f), std::max(qy, 0.0f)) - r;
}

float box_cov(V2 p, V2 half, const Vec4& radii) {
  if (corner_radius(p, radii) == 0.0f) {
    const float ex = clampf(std::min(half.x, p.x + 0.5f) - std::max(-half.x, p.x - 0.5f), 0.0f, 1.0f);
    const float ey = clampf(std::min(half.y, p.y + 0.5f) - std::max(-half.y, p.y - 0.5f), 0.0f, 1.0f);
    return ex * ey;
  }
  return clampf(0.5f - sd_rounded(p, half, radii), 0.0f, 1.0f);
}

Vec4 border_over(const Vec4& fill, const Vec4& edge, float d, float inner_d, float soft, float bw,
                 float opacity, bool shrink) {
  const float cov = clampf(0.5f - d / (2.0f * soft), 0.0f, 1.0f);
  const float inner = clampf(0.5f - inner_d / (2.0f * soft), 0.0f, 1.0f);
  const float ring = std::max(cov - inner, 0.0f);
  const float hide = clampf(edge.w / clampf(opacity, 1e-6f, 1.0f), 0.0f, 1.0f);
  const float pull = (shrink && hide > 0.999f) ? bw / 2.0f : 0.0f;
  const float under = clampf(0.5f - (d + pull) / (2.0f * soft), 0.0f, 1.0f);
  return add4(mul4(edge, ring), mul4(fill, under * (1.0f - hide * ring)));
}

float erf2(float x) {
  const float s = sign_of(x);
  const float ax = std::fabs(x);
  if (ax >= 5.5f) return s;
  const float r = 1.0f + (0.278393f + (0.230389f + 0.078108f * (x * x)) * ax) * ax;
  const float r2 = r * r;
  return s - s / (r2 * r2);
}

float shadow(V2 p, V2 half, float sigma, float corner) {
  if (std::fabs(p.x) <= half.x - 6.0f * sigma && std::fabs(p.y) <= half.y - corner - 6.0f * sigma) {
    return kShadowInside;
  }
  const float lo = p.y - half.y;
  const float hi = p.y + half.y;
  const float start = clampf(-3.0f * sigma, lo, hi);
  const float end = clampf(3.0f * sigma, lo, hi);
  const float step = (end - start) * 0.25f;
  float y = start + step / 2.0f;
  float v = 0.0f;
  const float k = 0.70710677f / sigma;
  for (int i = 0; i < 4; ++i) {
    const float dy = std::fabs(p.y - y);
    const float delta = std::min(half.y - corner - dy, 0.0f);
    const float curved = half.x - corner + std::sqrt(std::max(corner * corner - delta * delta, 0.0f));
    const float integral = phi((p.x + curved) * k) - phi((p.x - curved) * k);
    const float g = std::exp(-(y * y) / (2.0f * sigma * sigma)) / (sigma * 2.50662827f);
    v += g * integral * step;
    y += step;
  }
  return v;
}

float shadow_edge_profile(float erf_scale, float half_width, float x) {
  return phi((x + half_width) * erf_scale) - phi((x - half_width) * erf_scale);
}

float shadow_row_eval(const ShadowRow& row, float x) {
  if (row.inside_half_width >= std::fabs(x)) return row.inside_value;
  float v = 0.0f;
  for (int k = 0; k < 4; ++k) v += row.weight[k] * shadow_edge_profile(row.erf_scale, row.half_width[k], x) * row.factor;
  return v;
}

namespace {

// The sum of shadow_row_eval, term by term in sample order.
float row_sum(const ShadowRow& row, const float d[4]) {
  float v = 0.0f;
  for (int k = 0; k < 4; ++k) v += row.weight[k] * d[k] * row.factor;
  return v;
}

}  // namespace

float shadow_row_ceiling(const ShadowRow& row) {
  const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  return row_sum(row, one);
}

#ifdef __SSE2__
namespace {

// erf2 in four lanes: the same IEEE operations in the same order, so every lane equals
// the scalar result.
inline __m128 erf2_4(__m128 x) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 s = _mm_sub_ps(_mm_and_ps(_mm_cmpgt_ps(x, zero), one), _mm_and_ps(_mm_cmplt_ps(x, zero), one));
  const __m128 ax = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
  const __m128 far = _mm_cmpge_ps(ax, _mm_set1_ps(5.5f));
  if (_mm_movemask_ps(far) == 0xf) return s;
  __m128 r = _mm_add_ps(_mm_set1_ps(0.230389f), _mm_mul_ps(_mm_set1_ps(0.078108f), _mm_mul_ps(x, x)));
  r = _mm_add_ps(_mm_set1_ps(0.278393f), _mm_mul_ps(r, ax));
  r = _mm_add_ps(one, _mm_mul_ps(r, ax));
  const __m128 r2 = _mm_mul_ps(r, r);
  const __m128 v = _mm_sub_ps(s, _mm_div_ps(s, _mm_mul_ps(r2, r2)));
  return _mm_or_ps(_mm_and_ps(far, s), _mm_andnot_ps(far, v));
}

// Where every lane is 5.5 or more out, erf2 is ±1 and phi exactly 1 or 0.
inline __m128 phi_4(__m128 z) {
  if (_mm_movemask_ps(_mm_cmpge_ps(z, _mm_set1_ps(5.5f))) == 0xf) return _mm_set1_ps(1.0f);
  if (_mm_movemask_ps(_mm_cmple_ps(z, _mm_set1_ps(-5.5f))) == 0xf) return _mm_setzero_ps();
  const __m128 half = _mm_set1_ps(0.5f);
  return _mm_add_ps(half, _mm_mul_ps(half, erf2_4(z)));
}

inline __m128 edge_4(__m128 xs, __m128 c, __m128 k) {
  return _mm_sub_ps(phi_4(_mm_mul_ps(_mm_add_ps(xs, c), k)), phi_4(_mm_mul_ps(_mm_sub_ps(xs, c), k)));
}

#if defined(__x86_64__) || defined(__i386__)
// Eight lanes wide, every lane the bits of phi_4 and edge_4 (no fused multiply-add).

// phi(z) = 0.5 + 0.5 × erf2(z) for any z in one form: erf2(z) is s − s / r⁴ with s the sign of z
// and r worked out from |z| alone, which is ±(1 − 1 / r⁴) to the bit (s = 0 at z = 0 gives +0 where
// this gives ±0, and 0.5 + ±0 is 0.5 either way). From |z| = 5.5 on, r⁴ is above 2²⁵, so 1 − 1 / r⁴
// rounds to 1 and the form gives erf2's ±1 there as well (so do infinities; a NaN stays a NaN).
ZARN_AVX2 __attribute__((always_inline)) inline __m256 phi_8(__m256 z) {
  const __m256 sign = _mm256_set1_ps(-0.0f), one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
  const __m256 az = _mm256_andnot_ps(sign, z);
  __m256 r = _mm256_add_ps(_mm256_set1_ps(0.230389f), _mm256_mul_ps(_mm256_set1_ps(0.078108f), _mm256_mul_ps(z, z)));
  r = _mm256_add_ps(_mm256_set1_ps(0.278393f), _mm256_mul_ps(r, az));
  r = _mm256_add_ps(one, _mm256_mul_ps(r, az));
  const __m256 r2 = _mm256_mul_ps(r, r);
  // 0.5 − 0.5 / r⁴ is 0.5 × (1 − 1 / r⁴) to the bit: halving is exact on both sides (where 1 / r⁴
  // would be too small to halve exactly, both round to 0.5).
  const __m256 h = _mm256_sub_ps(half, _mm256_div_ps(half, _mm256_mul_ps(r2, r2)));
  return _mm256_add_ps(half, _mm256_xor_ps(h, _mm256_and_ps(sign, z)));
}

// phi(a) − phi(b) with a = (x + c)k, b = (x − c)k, as edge_4 gives it. phi is exactly 1 from 5.5
// on and exactly 0 up to −5.5, so a lane with phi(a) = 1 or phi(b) = 0 needs only the other one:
// one phi_8 serves both kinds of lane where no lane needs two.
ZARN_AVX2 __attribute__((always_inline)) inline __m256 edge_8(__m256 xs, __m256 c, __m256 k) {
  const __m256 a = _mm256_mul_ps(_mm256_add_ps(xs, c), k), b = _mm256_mul_ps(_mm256_sub_ps(xs, c), k);
  const __m256 a_one = _mm256_cmp_ps(a, _mm256_set1_ps(5.5f), _CMP_GE_OQ);
  const __m256 b_zero = _mm256_cmp_ps(b, _mm256_set1_ps(-5.5f), _CMP_LE_OQ);
  const int am = _mm256_movemask_ps(a_one), bm = _mm256_movemask_ps(b_zero);
  const __m256 one = _mm256_set1_ps(1.0f);
  if ((am & bm) == 0xff) return one;
  if ((am | bm) != 0xff) return _mm256_sub_ps(phi_8(a), phi_8(b));
  // 1 − phi(b) where phi(a) is 1; phi(a) − 0, which is phi(a), elsewhere.
  const __m256 p = phi_8(_mm256_blendv_ps(a, b, a_one));
  return _mm256_blendv_ps(p, _mm256_sub_ps(one, p), a_one);
}

// How a sample's term is worked out over a stretch of columns. a = (x + w)k and b = (x − w)k
// never fall as x rises, so their values at the stretch's least and greatest x bound them: where
// a stays at 5.5 or more, phi(a) is 1 throughout and the term is 1 − phi(b); where b stays at
// −5.5 or less, phi(b) is 0 and the term is phi(a); where both hold, or both ends saturate to
// one side, the term is the constant edge_8 gives. Each form gives edge_8's bits.
struct TermForms {
  int one = 0, zero = 0, upper = 0, lower = 0;  // bit s: sample s's term takes that form
};

// The forms over x in [x_lo, x_hi] (no NaN), for the samples' half widths.
ZARN_AVX2 TermForms term_forms(const ShadowRow& row, float x_lo, float x_hi) {
  const __m128 lo = _mm_set1_ps(x_lo), hi = _mm_set1_ps(x_hi);
  const __m128 w4 = _mm_loadu_ps(row.half_width), k4 = _mm_set1_ps(row.erf_scale);
  const __m128 top = _mm_set1_ps(5.5f), bottom = _mm_set1_ps(-5.5f);
  const int a_one = _mm_movemask_ps(_mm_cmpge_ps(_mm_mul_ps(_mm_add_ps(lo, w4), k4), top));
  const int a_zero = _mm_movemask_ps(_mm_cmple_ps(_mm_mul_ps(_mm_add_ps(hi, w4), k4), bottom));
  const int b_one = _mm_movemask_ps(_mm_cmpge_ps(_mm_mul_ps(_mm_sub_ps(lo, w4), k4), top));
  const int b_zero = _mm_movemask_ps(_mm_cmple_ps(_mm_mul_ps(_mm_sub_ps(hi, w4), k4), bottom));
  TermForms t;
  t.one = a_one & b_zero;
  t.zero = ((a_one & b_one) | (a_zero & b_zero)) & ~t.one;
  t.upper = a_one & ~(t.one | t.zero);
  t.lower = b_zero & ~(t.one | t.zero | t.upper);
  return t;
}

// The row's inside width and value.
struct Inside {
  __m256 half_width, value;
};

// Adds (weight × term) × step of sample s to the sums in out, group by group; sample 0 starts
// them from 0, and sample 3 leaves the inside value where |x| is within the inside width. Each
// case its own loop: the tests are made once a pass, not once a group.
template <class Term>
ZARN_AVX2 __attribute__((always_inline)) inline void add_terms(float* out, const float* x, size_t groups, int s,
                                                               __m256 w, __m256 f, const Inside& in, Term term) {
  auto pass = [&](auto first, auto last) ZARN_AVX2 {
    for (size_t i = 0; i < groups; i += 8) {
      const __m256 xs = _mm256_loadu_ps(x + i);
      const __m256 share = _mm256_mul_ps(_mm256_mul_ps(w, term(xs, i)), f);
      __m256 v = _mm256_add_ps(first ? _mm256_setzero_ps() : _mm256_loadu_ps(out + i), share);
      if (last) {
        const __m256 inside = _mm256_cmp_ps(in.half_width, _mm256_andnot_ps(_mm256_set1_ps(-0.0f), xs), _CMP_GE_OQ);
        v = _mm256_blendv_ps(v, in.value, inside);
      }
      _mm256_storeu_ps(out + i, v);
    }
  };
  if (s == 0) {
    pass(std::true_type{}, std::false_type{});
  } else if (s == 3) {
    pass(std::false_type{}, std::true_type{});
  } else {
    pass(std::false_type{}, std::false_type{});
  }
}

// One pass of the four samples where each term is the straight part's profile (bit s of Profile)
// or, for every other sample, the same one of TermForms' ways: 1 − phi((x − w)k) (upper side),
// phi((x + w)k) (lower side) or edge_8 (both). Each lane adds the same products in the same order
// as the sample-by-sample passes, so its sum has their bits.
enum class Side { Upper, Lower, Both };
template <int Profile, Side Way>
ZARN_AVX2 void one_pass_terms(const ShadowRow& row, const float* x, float* out, size_t groups, const float* edge) {
  const __m256 k = _mm256_set1_ps(row.erf_scale), f = _mm256_set1_ps(row.factor), one = _mm256_set1_ps(1.0f);
  const __m256 inside_w = _mm256_set1_ps(row.inside_half_width), inside_v = _mm256_set1_ps(row.inside_value);
  const __m256 w0 = _mm256_set1_ps(row.weight[0]), w1 = _mm256_set1_ps(row.weight[1]),
               w2 = _mm256_set1_ps(row.weight[2]), w3 = _mm256_set1_ps(row.weight[3]);
  const __m256 c0 = _mm256_set1_ps(row.half_width[0]), c1 = _mm256_set1_ps(row.half_width[1]),
               c2 = _mm256_set1_ps(row.half_width[2]), c3 = _mm256_set1_ps(row.half_width[3]);
  for (size_t i = 0; i < groups; i += 8) {
    const __m256 xs = _mm256_loadu_ps(x + i);
    const __m256 profile = Profile != 0 ? _mm256_loadu_ps(edge + i) : _mm256_setzero_ps();
    auto term = [&](auto bit, __m256 c) ZARN_AVX2 __attribute__((always_inline)) {
      if constexpr ((Profile & decltype(bit)::value) != 0) {
        return profile;
      } else if constexpr (Way == Side::Upper) {
        return _mm256_sub_ps(one, phi_8(_mm256_mul_ps(_mm256_sub_ps(xs, c), k)));
      } else if constexpr (Way == Side::Lower) {
        return phi_8(_mm256_mul_ps(_mm256_add_ps(xs, c), k));
      } else {
        return edge_8(xs, c, k);
      }
    };
    __m256 v = _mm256_add_ps(_mm256_setzero_ps(),
                             _mm256_mul_ps(_mm256_mul_ps(w0, term(std::integral_constant<int, 1>{}, c0)), f));
    v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_mul_ps(w1, term(std::integral_constant<int, 2>{}, c1)), f));
    v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_mul_ps(w2, term(std::integral_constant<int, 4>{}, c2)), f));
    v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_mul_ps(w3, term(std::integral_constant<int, 8>{}, c3)), f));
    const __m256 inside = _mm256_cmp_ps(inside_w, _mm256_andnot_ps(_mm256_set1_ps(-0.0f), xs), _CMP_GE_OQ);
    _mm256_storeu_ps(out + i, _mm256_blendv_ps(v, inside_v, inside));
  }
}

using OnePass = void (*)(const ShadowRow&, const float*, float*, size_t, const float*);
template <size_t... I>
constexpr std::array<OnePass, sizeof...(I)> one_pass_table(std::index_sequence<I...>) {
  return {&one_pass_terms<int(I & 15), Side(I >> 4)>...};
}
// By the profile's samples, 16 for each way of the others.
constexpr std::array<OnePass, 48> kOnePass = one_pass_table(std::make_index_sequence<48>{});

ZARN_AVX2 __attribute__((always_inline)) inline size_t row_eval_8(const ShadowRow& row, const float* x, float* out,
                                                                  size_t n, const float* edge, bool rising) {
  const size_t groups = n & ~size_t{7};
  if (groups == 0) return 0;
  const __m256 k = _mm256_set1_ps(row.erf_scale), f = _mm256_set1_ps(row.factor), one = _mm256_set1_ps(1.0f);
  // The stretch's least and greatest x: its ends where x rises, else found; a NaN among them
  // leaves every term to edge_8.
  float x_lo = x[0], x_hi = x[groups - 1];
  bool nan = false;
  if (!rising) {
    __m256 lo = _mm256_loadu_ps(x), hi = lo, unordered = _mm256_cmp_ps(lo, lo, _CMP_UNORD_Q);
    for (size_t i = 8; i < groups; i += 8) {
      const __m256 xs = _mm256_loadu_ps(x + i);
      lo = _mm256_min_ps(lo, xs);
      hi = _mm256_max_ps(hi, xs);
      unordered = _mm256_or_ps(unordered, _mm256_cmp_ps(xs, xs, _CMP_UNORD_Q));
    }
    alignas(32) float l[8], h[8];
    _mm256_store_ps(l, lo);
    _mm256_store_ps(h, hi);
    x_lo = *std::min_element(l, l + 8);
    x_hi = *std::max_element(h, h + 8);
    nan = _mm256_movemask_ps(unordered) != 0;
  }
  const TermForms t = (nan || x_lo != x_lo || x_hi != x_hi) ? TermForms{} : term_forms(row, x_lo, x_hi);
  // Where every term is the profile or one phi of one side, all four in one pass.
  const int profile = row.straight & 0xf, worked = ~profile & 0xf;
  if (((t.one | t.zero) & worked) == 0) {
    const int upper = t.upper & worked, lower = t.lower & worked & ~t.upper;
    const int both = worked & ~(t.upper | t.lower);
    const Side way = upper == worked ? Side::Upper : lower == worked ? Side::Lower : Side::Both;
    if (upper == worked || lower == worked || both == worked) {
      kOnePass[size_t(profile) | size_t(way) * 16](row, x, out, groups, edge);
      return groups;
    }
  }
  // Sample by sample over the whole stretch, the sums kept in out: each lane still adds its
  // terms in sample order, then takes the inside value where it lies within the inside width.
  const Inside inside{_mm256_set1_ps(row.inside_half_width), _mm256_set1_ps(row.inside_value)};
  for (int s = 0; s < 4; ++s) {
    const __m256 w = _mm256_set1_ps(row.weight[s]), c = _mm256_set1_ps(row.half_width[s]);
    const int bit = 1 << s;
    if ((row.straight & bit) != 0) {
      add_terms(out, x, groups, s, w, f, inside, [&](__m256, size_t i) ZARN_AVX2 { return _mm256_loadu_ps(edge + i); });
    } else if (((t.one | t.zero) & bit) != 0) {
      const __m256 d = (t.one & bit) != 0 ? one : _mm256_setzero_ps();
      add_terms(out, x, groups, s, w, f, inside, [&](__m256, size_t) ZARN_AVX2 { return d; });
    } else if ((t.upper & bit) != 0) {
      add_terms(out, x, groups, s, w, f, inside, [&](__m256 xs, size_t) ZARN_AVX2 {
        return _mm256_sub_ps(one, phi_8(_mm256_mul_ps(_mm256_sub_ps(xs, c), k)));
      });
    } else if ((t.lower & bit) != 0) {
      add_terms(out, x, groups, s, w, f, inside,
                [&](__m256 xs, size_t) ZARN_AVX2 { return phi_8(_mm256_mul_ps(_mm256_add_ps(xs, c), k)); });
    } else {
      add_terms(out, x, groups, s, w, f, inside, [&](__m256 xs, size_t) ZARN_AVX2 { return edge_8(xs, c, k); });
    }
  }
  return groups;
}

// row_eval_8 for callers not compiled for AVX2; the wide path takes it inline.
ZARN_AVX2 size_t shadow_row_eval_8(const ShadowRow& row, const float* x, float* out, size_t n, const float* edge,
                                   bool rising) {
  return row_eval_8(row, x, out, n, edge, rising);
}

ZARN_AVX2 size_t shadow_edge_profile_8(float erf_scale, float half_width, const float* x, float* out, size_t n) {
  const __m256 k = _mm256_set1_ps(erf_scale), c = _mm256_set1_ps(half_width);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(out + i, edge_8(_mm256_loadu_ps(x + i), c, k));
  return i;
}
#endif

}  // namespace
#endif

namespace {

// shadow_row_eval_n of columns [i, n) four or one at a time. Out of line: the wide path's callers
// seldom need it, and would otherwise keep its registers for every call.
__attribute__((noinline)) void row_eval_rest(const ShadowRow& row, const float* x, float* out, size_t i, size_t n,
                                             const float* edge) {
  const ShadowRow* r = &row;
#ifdef __SSE2__
  const __m128 k = _mm_set1_ps(r->erf_scale), f = _mm_set1_ps(r->factor);
  const __m128 inside_w = _mm_set1_ps(r->inside_half_width), inside_v = _mm_set1_ps(r->inside_value);
  for (; i + 4 <= n; i += 4) {
    const __m128 xs = _mm_loadu_ps(x + i);
    const __m128 inside = _mm_cmpge_ps(inside_w, _mm_andnot_ps(_mm_set1_ps(-0.0f), xs));
    __m128 v = _mm_setzero_ps();
    if (_mm_movemask_ps(inside) != 0xf) {
      for (int s = 0; s < 4; ++s) {
        const __m128 d = (r->straight >> s) & 1 ? _mm_loadu_ps(edge + i) : edge_4(xs, _mm_set1_ps(r->half_width[s]), k);
        v = _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(r->weight[s]), d), f));
      }
    }
    _mm_storeu_ps(out + i, _mm_or_ps(_mm_and_ps(inside, inside_v), _mm_andnot_ps(inside, v)));
  }
#endif
  for (; i < n; ++i) {
    if (r->straight == 0 || r->inside_half_width >= std::fabs(x[i])) {
      out[i] = shadow_row_eval(*r, x[i]);
      continue;
    }
    float v = 0.0f;
    for (int s = 0; s < 4; ++s) {
      const float d = (r->straight >> s) & 1 ? edge[i] : shadow_edge_profile(r->erf_scale, r->half_width[s], x[i]);
      v += r->weight[s] * d * r->factor;
    }
    out[i] = v;
  }
}

// Without a profile every sample is worked out.
__attribute__((noinline)) void without_profile(const ShadowRow& row, const float* x, float* out, size_t n,
                                               bool rising) {
  ShadowRow own = row;
  own.straight = 0;
  shadow_row_eval_n(own, x, out, n, nullptr, rising);
}

}  // namespace

void shadow_row_eval_n(const ShadowRow& row, const float* x, float* out, size_t n, const float* edge, bool rising) {
  if (row.straight != 0 && edge == nullptr) {
    without_profile(row, x, out, n, rising);
    return;
  }
  size_t i = 0;
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
  if (kAvx2) i = shadow_row_eval_8(row, x, out, n, edge, rising);
#endif
  if (i < n) row_eval_rest(row, x, out, i, n, edge);
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
ZARN_AVX2 void shadow_row_eval_n_wide(const ShadowRow& row, const float* x, float* out, size_t n, const float* edge,
                                      bool rising) {
  if (row.straight != 0 && edge == nullptr) {
    without_profile(row, x, out, n, rising);
    return;
  }
  const size_t i = row_eval_8(row, x, out, n, edge, rising);
  if (i < n) row_eval_rest(row, x, out, i, n, edge);
}
#endif

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
namespace {
// shadow_row_floor eight phi wide: lanes 0-3 at (x_lo + w)k, 4-7 at (x_hi − w)k. The four
// products side by side, then added in sample order: a floor is a chain of waits otherwise.
ZARN_AVX2 float floor_8(const ShadowRow& row, float x_lo, float x_hi) {
  const __m128 w4 = _mm_loadu_ps(row.half_width);
  const __m256 w = _mm256_set_m128(w4, w4);
  const __m256 lo = _mm256_set1_ps(x_lo), hi = _mm256_set1_ps(x_hi);
  const __m256 ends = _mm256_blend_ps(_mm256_add_ps(lo, w), _mm256_sub_ps(hi, w), 0xf0);
  const __m256 e = phi_8(_mm256_mul_ps(ends, _mm256_set1_ps(row.erf_scale)));
  const __m128 d = _mm_sub_ps(_mm256_castps256_ps128(e), _mm256_extractf128_ps(e, 1));
  alignas(16) float p[4];
  _mm_store_ps(p, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(row.weight), d), _mm_set1_ps(row.factor)));
  float v = 0.0f;
  for (int k = 0; k < 4; ++k) v += p[k];
  return v;
}
}  // namespace
#endif

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
ZARN_AVX2 void shadow_row_phis8(const ShadowRow& row, const float* x, const float* side, float* out) {
  const __m256 xs = _mm256_loadu_ps(x), sides = _mm256_loadu_ps(side), k = _mm256_set1_ps(row.erf_scale);
  for (int s = 0; s < 4; ++s) {
    const __m256 w = _mm256_set1_ps(row.half_width[s]);
    _mm256_storeu_ps(out + 8 * s, phi_8(_mm256_mul_ps(_mm256_add_ps(xs, _mm256_mul_ps(sides, w)), k)));
  }
}
#endif

float shadow_row_floor(const ShadowRow& row, float x_lo, float x_hi) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
  if (kAvx2) return floor_8(row, x_lo, x_hi);
#endif
  float ends[8];
  for (int k = 0; k < 4; ++k) {
    ends[k] = phi((x_lo + row.half_width[k]) * row.erf_scale);
    ends[4 + k] = phi((x_hi - row.half_width[k]) * row.erf_scale);
  }
  float d[4];
  for (int k = 0; k < 4; ++k) d[k] = ends[k] - ends[4 + k];
  return row_sum(row, d);
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
ZARN_AVX2 float shadow_row_floor_wide(const ShadowRow& row, float x_lo, float x_hi) { return floor_8(row, x_lo, x_hi); }
#endif

void shadow_edge_profile_n(float erf_scale, float half_width, const float* x, float* out, size_t n) {
  size_t i = 0;
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
  if (kAvx2) i = shadow_edge_profile_8(erf_scale, half_width, x, out, n);
#endif
#ifdef __SSE2__
  const __m128 k = _mm_set1_ps(erf_scale), c = _mm_set1_ps(half_width);
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, edge_4(_mm_loadu_ps(x + i), c, k));
#endif
  for (; i < n; ++i) out[i] = shadow_edge_profile(erf_scale, half_width, x[i]);
}

float segment(V2 p, V2 a, V2 b, float hw, bool round) {
  const float w = std::max(hw, 0.5f);
  const float weight = std::min(2.0f * hw, 1.0f);
  const V2 ab = sub(b, a);
  const float len = length2(ab.x, ab.y);
  const V2 ap = sub(p, a);
  float d;
  if (len < 1e-4f) {
    if (!round) return 0.0f;
    d = length2(ap.x, ap.y) - w;
  } else {
    const V2 dir{ab.x / len, ab.y / len};
    const float along = dot(ap, dir);
    if (round) {
      const float t = clampf(along, 0.0f, len);
      d = length2(ap.x - dir.x * t, ap.y - dir.y * t) - w;
    } else {
      const float across = std::fabs(dir.x * ap.y - dir.y * ap.x);
      const float qx = std::fabs(along - len / 2.0f) - len / 2.0f;
      const float qy = across - w;
      d = std::min(std::max(qx, qy), 0.0f) + length2(std::max(qx, 0.0f), std::max(qy, 0.0f));
    }
  }
  return clampf(0.5f - d, 0.0f, 1.0f) * weight;
}

float tri_edge(V2 p, V2 a, V2 b, V2 c) {
  const V2 e = sub(b, a);
  const float l = std::max(length2(e.x, e.y), 1e-6f);
  const V2 n{-e.y / l, e.x / l};
  const float sgn = dot(sub(c, a), n) >= 0.0f ? 1.0f : -1.0f;
  return dot(sub(p, a), n) * sgn;
}

bool tri_owns(V2 p, V2 a, V2 b, V2 c) {
  V2 lo = a;
  V2 hi = b;
  if (a.x > b.x || (a.x == b.x && a.y > b.y)) std::swap(lo, hi);
  const V2 e = sub(hi, lo);
  const float side = e.x * (c.y - lo.y) - e.y * (c.x - lo.x);
  const float v = e.x * (p.y - lo.y) - e.y * (p.x - lo.x);
  return side > 0.0f ? v >= 0.0f : v < 0.0f;
}

float tri_soft(V2 p, V2 a, V2 b, V2 c) {
  const float d = tri_edge(p, a, b, c);
  const V2 ab = sub(b, a);
  const float t = dot(sub(p, a), ab) / std::max(dot(ab, ab), 1e-6f);
  if (t < 0.0f || t > 1.0f) return d >= 0.0f ? 1.0f : 0.0f;
  return clampf(d + 0.5f, 0.0f, 1.0f);
}

float triangle(V2 p, V2 a, V2 b, V2 c, uint32_t aa) {
  const V2 from[3] = {a, b, c};
  const V2 to[3] = {b, c, a};
  const V2 other[3] = {c, a, b};
  float cov = 1.0f;
  for (int i = 0; i < 3; ++i) {
    if (aa & (1u << i)) {
      cov *= tri_soft(p, from[i], to[i], other[i]);
    } else if (!tri_owns(p, from[i], to[i], other[i])) {
      return 0.0f;
    }
  }
  return cov;
}

ArcPos ring_arc(V2 p, V2 size, const Vec4& radii, float bw) {
  const float h = bw / 2.0f;
  const V2 half{size.x / 2.0f, size.y / 2.0f};
  const float hmin = std::min(half.x, half.y);
  const float r_in[4] = {radii.x, radii.y, radii.z, radii.w};
  float rc[4];
  float e[4];
  float arc[4];
  for (int i = 0; i < 4; ++i) {
    rc[i] = std::max(std::min(std::fabs(r_in[i]), hmin) - h, 0.0f);
    e[i] = rc[i] + h;
    arc[i] = rc[i] * 1.5707964f;
  }
  enum { TL, TR, BR, BL };
  const float top = std::max(size.x - bw - rc[TL] - rc[TR], 0.0f);
  const float right = std::max(size.y - bw - rc[TR] - rc[BR], 0.0f);
  const float bottom = std::max(size.x - bw - rc[BR] - rc[BL], 0.0f);
  const float left = std::max(size.y - bw - rc[BL] - rc[TL], 0.0f);
  const float s_tr = top;
  const float s_right = s_tr + arc[TR];
  const float s_br = s_right + right;
  const float s_bottom = s_br + arc[BR];
  const float s_bl = s_bottom + bottom;
  const float s_left = s_bl + arc[BL];
  const float s_tl = s_left + left;
  const float total = s_tl + arc[TL];
  const float top_c = p.x - e[TL];
  const float right_c = s_right + p.y - e[TR];
  const float bottom_c = s_bottom + size.x - e[BR] - p.x;
  const float left_c = s_left + size.y - e[BL] - p.y;
  float s;
  if (p.x > half.x && p.y > half.y) {
    const V2 v{p.x - (size.x - e[BR]), p.y - (size.y - e[BR])};
    if (v.x > 0.0f && v.y > 0.0f) {
      s = s_br + std::atan2(v.y, v.x) * rc[BR];
    } else {
      s = (size.x - p.x < size.y - p.y) ? right_c : bottom_c;
    }
  } else if (p.x > half.x) {
    const V2 v{p.x - (size.x - e[TR]), p.y - e[TR]};
    if (v.x > 0.0f && v.y < 0.0f) {
      s = s_tr + std::atan2(v.x, -v.y) * rc[TR];
    } else {
      s = (size.x - p.x < p.y) ? right_c : top_c;
    }
  } else if (p.y > half.y) {
    const V2 v{p.x - e[BL], p.y - (size.y - e[BL])};
    if (v.x < 0.0f && v.y > 0.0f) {
      s = s_bl + std::atan2(-v.x, v.y) * rc[BL];
    } else {
      s = (p.x < size.y - p.y) ? left_c : bottom_c;
    }
  } else {
    const V2 v{p.x - e[TL], p.y - e[TL]};
    if (v.x < 0.0f && v.y < 0.0f) {
      s = s_tl + std::atan2(-v.y, -v.x) * rc[TL];
    } else {
      s = (p.x < p.y) ? left_c : top_c;
    }
  }
  return {s, total};
}

float dash_cov(float s, float total, float dash, float gap, float phase) {
  const float nominal = dash + gap;
  const float n = std::max(std::floor(total / nominal + 0.5f), 1.0f);
  const float k = std::max(total, 0.001f) / (n * nominal);
  const float period = nominal * k;
  const float dk = dash * k;
  const float a = s + phase * k - dk / 2.0f;
  const float m = a - period * std::floor(a / period + 0.5f);
  return clampf(dk / 2.0f - std::fabs(m) + 0.5f, 0.0f, 1.0f);
}

}  // namespace zarn::cpu_boot
