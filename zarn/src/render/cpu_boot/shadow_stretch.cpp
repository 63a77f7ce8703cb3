#include "zarn/src/render/cpu_boot/shadow_stretch.h"

#include <cmath>

#include "zarn/src/render/cpu_boot/simd.h"

namespace zarn::cpu_boot {

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Stretches are tried a whole number of groups of eight columns from the run (values are worked
// out a group at a time): a flat one at two lengths, a zero one up to the side's last group but one.
constexpr uint32_t kStep = 8;

// A term is phi(a) − phi(b), a = (x + w)k and b = (x − w)k, and phi is exactly 1 from a = 5.5 on
// and exactly 0 up to b = −5.5. Bit s: sample s's a (side +1) or b (side −1) at x is past that.
ZARN_AVX2 int saturated(const ShadowRow& row, float x, float side) {
  const __m128 z = _mm_mul_ps(_mm_add_ps(_mm_set1_ps(x), _mm_mul_ps(_mm_set1_ps(side), _mm_loadu_ps(row.half_width))),
                              _mm_set1_ps(row.erf_scale));
  return _mm_movemask_ps(side > 0.0f ? _mm_cmpge_ps(z, _mm_set1_ps(5.5f)) : _mm_cmple_ps(z, _mm_set1_ps(-5.5f)));
}

// The row's sum of (weight × d(s)) × step in sample order, as the row's values add theirs: each
// operation keeps the order of its inputs, so with d at most (or at least) every term of a
// stretch's columns, so is the sum than theirs.
template <class D>
ZARN_AVX2 __attribute__((always_inline)) inline __m256 sum_of(const ShadowRow& row, D d) {
  const __m256 f = _mm256_set1_ps(row.factor);
  __m256 v = _mm256_setzero_ps();
  for (int s = 0; s < 4; ++s) v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(row.weight[s]), d(s)), f));
  return v;
}

}  // namespace

ZARN_AVX2 void plan_stretches(const ShadowShape& g, ShadowRowPlan& p, float alpha, uint32_t x0, uint32_t x1) {
  const ShadowRow& row = p.row;
  p.flat_x0 = p.flat_x1 = p.zero_x1 = 0;
  p.zero_x0 = UINT32_MAX;
  // The sums keep the order of their terms where weights and step are not negative. Columns lie
  // below 2^30: as signed numbers they convert to the same floats.
  if (x0 >= x1 || x1 >= (1u << 30) || !(row.factor >= 0.0f) || !(row.weight[0] >= 0.0f) ||
      !(row.weight[1] >= 0.0f) || !(row.weight[2] >= 0.0f) || !(row.weight[3] >= 0.0f))
    return;
  // The run's columns [cl, cr), or an empty one at the centre.
  const bool run = p.run && p.run_x0 < p.run_x1;
  const uint32_t cl = run ? std::clamp(p.run_x0, x0, x1) : std::clamp(sat_u32(g.c.x), x0, x1 - 1);
  const uint32_t cr = run ? std::clamp(p.run_x1, cl, x1) : cl;
  const uint32_t ml = (cl - x0) / kStep, mr = (x1 - cr) / kStep;
  // A run's flat stretches mostly reach four groups; around a centre two or three.
  const uint32_t f1 = run ? 3 : 2, f2 = f1 + 1;
  const uint32_t zl = ml > 1 ? ml - 1 : ml, zr = mr > 1 ? mr - 1 : mr;
  // Lanes 0-3: phi(a) at L_f1, L_f2, L_zl (L_m = cl − 8m) and x0; lanes 4-7: phi(b) at R_f1, R_f2,
  // R_zr (R_m = cr + 8m − 1) and x1 − 1. A lane past its side is not used.
  auto left_at = [&](uint32_t m) { return static_cast<int>(cl - kStep * std::min(m, ml)); };
  auto right_at = [&](uint32_t m) { return static_cast<int>(cr + kStep * std::min(m, mr)) - 1; };
  const __m256i cols = _mm256_setr_epi32(left_at(f1), left_at(f2), left_at(zl), static_cast<int>(x0), right_at(f1),
                                         right_at(f2), right_at(zr), static_cast<int>(x1 - 1));
  alignas(32) float xs[8], phis[32];
  _mm256_store_ps(xs, _mm256_sub_ps(_mm256_add_ps(_mm256_cvtepi32_ps(cols), _mm256_set1_ps(0.5f)),
                                    _mm256_set1_ps(g.c.x)));
  alignas(32) static constexpr float kSides[8] = {1, 1, 1, 1, -1, -1, -1, -1};
  shadow_row_phis8(row, xs, kSides, phis);
  auto phi_of = [&](int s) ZARN_AVX2 { return _mm256_load_ps(phis + 8 * s); };
  const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
  // Left where every phi(b) is 0 there the terms are phi(a), right where every phi(a) is 1 they
  // are 1 − phi(b): lanes 0-3 sum phi(a), lanes 4-7 1 − phi(b). Around a centre lanes 0 and 1
  // sum phi(a(L_m)) − phi(b(R_m)), at most every term of [L_m, R_m].
  const __m256 sides = sum_of(row, [&](int s) ZARN_AVX2 {
    return _mm256_blend_ps(phi_of(s), _mm256_sub_ps(one, phi_of(s)), 0xf0);
  });

  // Each bound's byte as the blend makes it: fill alpha × value, × 255, clamped, to even.
  const __m256 a = _mm256_set1_ps(alpha), top = _mm256_set1_ps(255.0f), magic = _mm256_set1_ps(12582912.0f);
  auto byte_of = [&](__m256 v) ZARN_AVX2 {
    const __m256 t = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_mul_ps(a, v), top), zero), top);
    return _mm256_sub_ps(_mm256_add_ps(t, magic), magic);
  };
  auto shown = [&](__m256 v) ZARN_AVX2 {
    return _mm256_movemask_ps(
        _mm256_and_ps(_mm256_cmp_ps(v, zero, _CMP_GT_OQ), _mm256_cmp_ps(_mm256_mul_ps(a, v), zero, _CMP_GT_OQ)));
  };
  const __m256 ceiling = _mm256_set1_ps(static_cast<float>(p.ceiling_byte));
  auto flat = [&](__m256 v) ZARN_AVX2 { return shown(v) & _mm256_movemask_ps(_mm256_cmp_ps(byte_of(v), ceiling, _CMP_EQ_OQ)); };
  // The longer of the two flat lengths that holds (each within `most` groups), or none.
  auto held = [&](int mask, uint32_t most) -> uint32_t {
    if ((mask & 2) && f2 <= most) return f2;
    return (mask & 1) && f1 <= most ? f1 : 0;
  };

  if (p.flat) {
    if (run) {
      const int m = flat(sides);
      if (cl > x0 && saturated(row, static_cast<float>(cl - 1) + 0.5f - g.c.x, -1.0f) == 0xf)
        p.flat_x0 = cl - kStep * held(m, ml);
      else
        p.flat_x0 = cl;
      if (cr < x1 && saturated(row, static_cast<float>(cr) + 0.5f - g.c.x, 1.0f) == 0xf)
        p.flat_x1 = cr + kStep * held(m >> 4, mr);
      else
        p.flat_x1 = cr;
    } else {
      const __m256 across = sum_of(row, [&](int s) ZARN_AVX2 {
        return _mm256_sub_ps(phi_of(s), _mm256_permute2f128_ps(phi_of(s), phi_of(s), 0x01));
      });
      if (const uint32_t m = held(flat(across), std::min(ml, mr)); m > 0) {
        p.flat_x0 = cl - kStep * m;
        p.flat_x1 = cr + kStep * m;
      }
    }
  }

  // Zero: [x0, L_zl] at most its sum at L_zl and at least at x0, [R_zr, x1) at most its sum at
  // R_zr and at least at x1 − 1; each column there has its sum (not the inside or the deep value)
  // where the one nearest the run does.
  const int bytes0 = _mm256_movemask_ps(
      _mm256_and_ps(_mm256_cmp_ps(sides, sides, _CMP_ORD_Q), _mm256_cmp_ps(byte_of(sides), zero, _CMP_EQ_OQ)));
  const int seen = shown(sides);
  auto summed = [&](float x) {
    const float d = std::fabs(x);
    return !(row.inside_half_width >= d) && !(p.deep && d <= g.ix);
  };
  if (zl > 0 && (bytes0 >> 2 & 1) && (seen >> 3 & 1) && xs[2] < 0.0f && summed(xs[2]) &&
      saturated(row, xs[2], -1.0f) == 0xf)
    p.zero_x1 = static_cast<uint32_t>(left_at(zl)) + 1;
  if (zr > 0 && (bytes0 >> 6 & 1) && (seen >> 7 & 1) && xs[6] > 0.0f && summed(xs[6]) &&
      saturated(row, xs[6], 1.0f) == 0xf)
    p.zero_x0 = static_cast<uint32_t>(right_at(zr));
}
#endif

}  // namespace zarn::cpu_boot
