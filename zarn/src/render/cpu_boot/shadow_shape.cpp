/*
 * Turns a shadow instance into the geometry and Gaussian constants its rows need, then integrates
 * one pixel row as four vertical samples. shape_of runs first and its result feeds the rest.
 * sample_span finds where a row's samples lie without any exponentials, so that same_span can tell
 * whether two rows match, while row_at works out half widths, weights and the value deep inside
 * the box. The SSE2 and scalar paths must stay in step, because results are compared by their
 * bits.
 */
#include "zarn/src/render/cpu_boot/shadow_shape.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "zarn/src/render/cpu_boot/num.h"

namespace zarn::cpu_boot {

ShadowShape shape_of(const Instance& in) {
  ShadowShape s;
  s.half = {in.rect.z / 2.0f, in.rect.w / 2.0f};
  s.c = {in.rect.x + s.half.x, in.rect.y + s.half.y};
  // The floor keeps the divisions by sigma here and in row_at finite for a zero blur.
  s.sigma = std::max(in.params.z, 0.01f);
  s.corner = std::min(std::fabs(in.radii.x), std::min(s.half.x, s.half.y));
  s.k = 0.707106769f / s.sigma;
  // ix and iy go negative when the blur is wide for the box, so no distance from the centre lies
  // within them.
  s.ix = s.half.x - 6.0f * s.sigma;
  s.iy = s.half.y - s.corner - 6.0f * s.sigma;
  s.hole = in.uv.z > 0.0f;
  s.hh = {in.uv.z / 2.0f, in.uv.w / 2.0f};
  s.hc = {in.rect.x + in.uv.x + s.hh.x, in.rect.y + in.uv.y + s.hh.y};
  s.rh = in.radii.w;
  const float d = 0.0f;
  // Written as row_at computes a half width, with d = 0, since row_at compares the two bit for
  // bit; a simplified form could round differently.
  s.straight_half = s.half.x - s.corner + std::sqrt(std::max(0.0f, s.corner * s.corner - d * d));
  return s;
}

namespace {

// The first and last sample offsets of the row at py.
void sample_ends(const ShadowShape& g, float py, float* start, float* end) {
  // Keeps py - s inside the box's height. With half.y 10, sigma 2 and py 8 the ends are -2 and 6,
  // so the samples sit at -1, 1, 3 and 5.
  const float lo = py - g.half.y, hi = py + g.half.y;
  *start = clampf(-3.0f * g.sigma, lo, hi);
  *end = clampf(3.0f * g.sigma, lo, hi);
}

float sample_at(float start, float step, int i) { return start + step * (static_cast<float>(i) + 0.5f); }

// How far sample s reaches past the box's straight part into its corners (0 on it).
float corner_depth(const ShadowShape& g, float py, float s) {
  return std::min(g.half.y - g.corner - std::fabs(py - s), 0.0f);
}

}  // namespace

SampleSpan sample_span(const ShadowShape& g, float py) {
  SampleSpan span;
  sample_ends(g, py, &span.start, &span.end);
  const float step = (span.end - span.start) * 0.25f;
  span.straight = true;
  for (int i = 0; i < 4; ++i) {
    span.straight = span.straight && corner_depth(g, py, sample_at(span.start, step, i)) == 0.0f;
  }
  return span;
}

bool same_span(const SampleSpan& a, const SampleSpan& b) {
  // Rows in the corners never match, even with equal ends, because their half widths also depend
  // on py.
  return a.straight && b.straight && std::bit_cast<uint32_t>(a.start) == std::bit_cast<uint32_t>(b.start) &&
         std::bit_cast<uint32_t>(a.end) == std::bit_cast<uint32_t>(b.end);
}

ShadowRow row_at(const ShadowShape& g, float py, ShadowWeights* seen, SampleSpan* span) {
  ShadowRow row;
  float start, end;
  sample_ends(g, py, &start, &end);
  const float step = (end - start) * 0.25f;
  float at_s[4];
  bool straight = true;
#ifdef __SSE2__
  {
    // The four samples side by side, with the scalar steps' operations and order (std::min and
    // std::max against 0 pick as minps and maxps do with 0 on that side).
    const __m128 zero = _mm_setzero_ps();
    const __m128 s4 = _mm_add_ps(_mm_set1_ps(start), _mm_mul_ps(_mm_set1_ps(step), _mm_setr_ps(0.5f, 1.5f, 2.5f, 3.5f)));
    // Clearing the sign bit gives the absolute value.
    const __m128 gap = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(_mm_set1_ps(py), s4));
    const __m128 d = _mm_min_ps(zero, _mm_sub_ps(_mm_set1_ps(g.half.y - g.corner), gap));
    const __m128 c = _mm_set1_ps(g.corner);
    const __m128 reach = _mm_max_ps(_mm_sub_ps(_mm_mul_ps(c, c), _mm_mul_ps(d, d)), zero);
    const __m128 hw = _mm_add_ps(_mm_set1_ps(g.half.x - g.corner), _mm_sqrt_ps(reach));
    straight = _mm_movemask_ps(_mm_cmpeq_ps(d, zero)) == 0xf;
    _mm_storeu_ps(row.half_width, hw);
    _mm_storeu_ps(at_s, s4);
  }
#else
  for (int i = 0; i < 4; ++i) {
    const float s = sample_at(start, step, i);
    const float d = corner_depth(g, py, s);
    straight = straight && d == 0.0f;
    row.half_width[i] = g.half.x - g.corner + std::sqrt(std::max(0.0f, g.corner * g.corner - d * d));
    at_s[i] = s;
  }
#endif
  for (int i = 0; i < 4; ++i) {
    const float s = at_s[i];
    const uint32_t at = std::bit_cast<uint32_t>(s);
    // Each of the four slots remembers only its latest offset, so a row with other offsets
    // replaces the weight.
    if (seen != nullptr && seen->known[i] && seen->at[i] == at) {
      row.weight[i] = seen->weight[i];
    } else {
      row.weight[i] = std::exp(-(s * s) / (2.0f * g.sigma * g.sigma)) / (2.50662827f * g.sigma);
      if (seen != nullptr) {
        seen->known[i] = true;
        seen->at[i] = at;
        seen->weight[i] = row.weight[i];
      }
    }
    if (std::bit_cast<uint32_t>(row.half_width[i]) == std::bit_cast<uint32_t>(g.straight_half))
      row.straight = uint8_t(row.straight | (1u << i));
  }
  float wsum = 0.0f;
  for (int i = 0; i < 4; ++i) wsum += row.weight[i];
  // Nearer the centre than this, every sample's two edge terms are saturated, so the row's value
  // is constant there.
  const float m =
      std::min(std::min(row.half_width[0], row.half_width[1]), std::min(row.half_width[2], row.half_width[3])) -
      5.5f / g.k;
  // Shaved slightly so that rounding cannot let in a column that is not saturated; a negative
  // result admits none.
  row.inside_half_width = m - 1e-6f * std::fabs(m) - 0.001f;
  row.inside_value = wsum * step;
  row.factor = step;
  row.erf_scale = g.k;
  if (span != nullptr) *span = {start, end, straight};
  return row;
}

}  // namespace zarn::cpu_boot
