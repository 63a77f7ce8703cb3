#include "zarn/src/render/cpu_boot/shadow_stretch.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "zarn/src/render/cpu_boot/simd.h"

namespace zarn::cpu_boot {

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Values are worked out a group of eight at a time. Around a centre stretches are tried a whole
// number of groups from it: a flat one at two lengths, a zero one up to the side's last group but
// one. Beside a run, where its bytes are guessed to turn (guess_turns).
constexpr uint32_t kStep = 8;

// A term is phi(a) − phi(b), a = (x + w)k and b = (x − w)k, and phi is exactly 1 from a = 5.5 on
// and exactly 0 up to b = −5.5. Bit s: sample s's a (side +1) or b (side −1) at x is past that.
ZARN_AVX2 int saturated(const ShadowRow& row, float x, float side) {
  const __m128 z = _mm_mul_ps(_mm_add_ps(_mm_set1_ps(x), _mm_mul_ps(_mm_set1_ps(side), _mm_loadu_ps(row.half_width))),
                              _mm_set1_ps(row.erf_scale));
  return _mm_movemask_ps(side > 0.0f ? _mm_cmpge_ps(z, _mm_set1_ps(5.5f)) : _mm_cmple_ps(z, _mm_set1_ps(-5.5f)));
}

// Where a row's values turn, in z = (x ± w)k, by the row's ceiling byte: below zero_z phi gives
// under 0.7 of a byte, above flat_z within 1.5 bytes of the ceiling's. The widest and narrowest
// samples bound a row loosely, so the guesses reach past where the bytes must turn (these reach
// the fewest columns worked out in the benchmark's rows); a guess that fails only costs a group.
// Found on a grid of z eighths: a guess needs no more.
struct TurnZ {
  float zero_z = 0, flat_z = 0;
};
const std::array<TurnZ, 256> kTurnZ = [] {
  std::array<float, 97> grid{};
  for (int i = 0; i < 97; ++i) grid[i] = phi(-6.0f + 0.125f * static_cast<float>(i));
  auto z_at = [](std::ptrdiff_t i) { return -6.0f + 0.125f * static_cast<float>(i); };
  std::array<TurnZ, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const float unit = std::max(static_cast<float>(b), 0.5f);
    const auto below = std::upper_bound(grid.begin(), grid.end(), 0.7f / unit);
    t[b].zero_z = below == grid.begin() ? -7.0f : z_at(below - grid.begin() - 1);
    const auto above = std::lower_bound(grid.begin(), grid.end(), 1.0f - 1.5f / unit);
    t[b].flat_z = above == grid.end() ? 7.0f : z_at(above - grid.begin());
  }
  return t;
}();

// The column whose centre is at frame x `v` rounded down, within [lo, hi] (lo where v is not a number).
uint32_t column_in(float v, uint32_t lo, uint32_t hi) {
  const float c = std::floor(v - 0.5f);
  if (!(c >= static_cast<float>(lo))) return lo;
  if (!(c <= static_cast<float>(hi))) return hi;
  return static_cast<uint32_t>(c);
}

// Where a run row's bytes are guessed to turn: the last zero column and the first flat one on
// the left, and on the right the first zero one and the end of the flat ones. The flat guesses
// lie a whole number of groups of eight from the zero ones, so that the columns worked out
// between them fill their groups; each with a second guess one group nearer the run. Only a
// guess: the stretches hold where the bounds say so, wherever they are tried.
struct RunGuess {
  uint32_t zero_left = 0, zero_right = 0;
  uint32_t flat_left[2] = {}, flat_right[2] = {};  // [0] the nearer one
};

RunGuess guess_turns(const ShadowShape& g, const ShadowRow& row, uint32_t ceiling_byte, uint32_t x0, uint32_t cl,
                     uint32_t cr, uint32_t x1) {
  // Every term lies between its narrowest and widest sample's; a value of the row is at most
  // its ceiling × phi of the widest and at least × phi of the narrowest.
  const float* w = row.half_width;
  const float lo = std::min(std::min(w[0], w[1]), std::min(w[2], w[3]));
  const float hi = std::max(std::max(w[0], w[1]), std::max(w[2], w[3]));
  const TurnZ& turn = kTurnZ[std::min(ceiling_byte, 255u)];
  const float reach = 1.0f / row.erf_scale, zero_z = turn.zero_z * reach, flat_z = turn.flat_z * reach;
  RunGuess r;
  if (cl > x0) {
    r.zero_left = column_in(g.c.x - hi + zero_z, x0, cl - 1);
    const uint32_t from = r.zero_left + 1, flat = column_in(g.c.x - lo + flat_z + 1.0f, from, cl);
    r.flat_left[1] = std::min(cl, from + kStep * ((flat - from + kStep - 1) / kStep));
    r.flat_left[0] = std::min(cl, r.flat_left[1] + kStep);
  } else {
    r.flat_left[0] = r.flat_left[1] = cl;
  }
  if (cr < x1) {
    r.zero_right = column_in(g.c.x + hi - zero_z + 1.0f, cr, x1 - 1);
    const uint32_t end = column_in(g.c.x + lo - flat_z + 1.0f, cr, r.zero_right);
    const uint32_t back = kStep * ((r.zero_right - end + kStep - 1) / kStep);
    r.flat_right[1] = back <= r.zero_right - cr ? r.zero_right - back : cr;
    r.flat_right[0] = r.flat_right[1] >= cr + kStep ? r.flat_right[1] - kStep : cr;
  } else {
    r.zero_right = x1;
    r.flat_right[0] = r.flat_right[1] = cr;
  }
  return r;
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
  // Flat stretches around a centre mostly reach two or three groups.
  const uint32_t f1 = 2, f2 = 3;
  const uint32_t zl = ml > 1 ? ml - 1 : ml, zr = mr > 1 ? mr - 1 : mr;
  // Lanes 0-3: phi(a) at L_f1, L_f2, L_zl (L_m = cl − 8m) and x0; lanes 4-7: phi(b) at R_f1, R_f2,
  // R_zr (R_m = cr + 8m − 1) and x1 − 1. A lane past its side is not used.
  auto left_at = [&](uint32_t m) { return static_cast<int>(cl - kStep * std::min(m, ml)); };
  auto right_at = [&](uint32_t m) { return static_cast<int>(cr + kStep * std::min(m, mr)) - 1; };
  // Beside a run the stretches are tried where the bytes are guessed to turn, instead: lanes 0 and
  // 1 at the first flat column (the nearer guess first), 2 at the last zero one, and likewise on
  // the right at the last flat column and the first zero one.
  const RunGuess guess = run ? guess_turns(g, row, p.ceiling_byte, x0, cl, cr, x1) : RunGuess{};
  auto col = [](uint32_t c) { return static_cast<int>(c); };
  const __m256i cols =
      run ? _mm256_setr_epi32(col(guess.flat_left[0]), col(guess.flat_left[1]), col(guess.zero_left), col(x0),
                              col(guess.flat_right[0]) - 1, col(guess.flat_right[1]) - 1, col(guess.zero_right),
                              col(x1 - 1))
          : _mm256_setr_epi32(left_at(f1), left_at(f2), left_at(zl), col(x0), right_at(f1), right_at(f2),
                              right_at(zr), col(x1 - 1));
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
      // The farther guess that holds, or none.
      const int m = flat(sides);
      p.flat_x0 = cl;
      if (cl > x0 && saturated(row, static_cast<float>(cl - 1) + 0.5f - g.c.x, -1.0f) == 0xf)
        p.flat_x0 = (m & 2) ? guess.flat_left[1] : (m & 1) ? guess.flat_left[0] : cl;
      p.flat_x1 = cr;
      if (cr < x1 && saturated(row, static_cast<float>(cr) + 0.5f - g.c.x, 1.0f) == 0xf)
        p.flat_x1 = (m & 0x20) ? guess.flat_right[1] : (m & 0x10) ? guess.flat_right[0] : cr;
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
  // Beside a run the guesses lie on their sides ([x0, cl) and [cr, x1)) wherever the sides have
  // columns; around a centre the zero stretches keep a group from it.
  const bool left_zero = run ? cl > x0 : zl > 0, right_zero = run ? cr < x1 : zr > 0;
  if (left_zero && (bytes0 >> 2 & 1) && (seen >> 3 & 1) && xs[2] < 0.0f && summed(xs[2]) &&
      saturated(row, xs[2], -1.0f) == 0xf)
    p.zero_x1 = (run ? guess.zero_left : static_cast<uint32_t>(left_at(zl))) + 1;
  if (right_zero && (bytes0 >> 6 & 1) && (seen >> 7 & 1) && xs[6] > 0.0f && summed(xs[6]) &&
      saturated(row, xs[6], 1.0f) == 0xf)
    p.zero_x0 = run ? guess.zero_right : static_cast<uint32_t>(right_at(zr));
}
#endif

}  // namespace zarn::cpu_boot
