#pragma once
// How much of a pixel a shape covers. The same functions and constants as the GPU
// uber shader, so both renderers agree to within rounding. Points are relative to
// the shape as each function says; radii are top-left, top-right, bottom-right,
// bottom-left, and a negative radius is a continuous corner.
#include <cstddef>
#include <cstdint>

#include "zarn/src/render/cpu_boot/num.h"
#include "zarn/src/render/cpu_boot/simd.h"

namespace zarn::cpu_boot {

// A continuous corner's curve leaves each edge this many radii from the corner.
inline constexpr float kContinuousK = 1.52866483f;
// What the shadow's four samples sum to where every sampled row is fully covered.
inline constexpr float kShadowInside = 0.99863125f;

// Signed distance from p (relative to the box centre) to the rounded box; negative inside.
float sd_rounded(V2 p, V2 half, const Vec4& radii);
// Coverage of the pixel centred at p; exact area for square corners.
float box_cov(V2 p, V2 half, const Vec4& radii);
// A border ring over its own background. `opacity` is what the colours already carry.
Vec4 border_over(const Vec4& fill, const Vec4& edge, float d, float inner_d, float soft, float bw,
                 float opacity, bool shrink);
float erf2(float x);
inline float phi(float z) { return 0.5f + 0.5f * erf2(z); }
// Gaussian-blurred coverage of a rounded box at p (relative to its centre).
float shadow(V2 p, V2 half, float sigma, float corner);

// One pixel row of a shadow, prepared once per row by the shadow path.
struct ShadowRow {
  float half_width[4] = {};
  float weight[4] = {};
  float inside_half_width = 0;
  float inside_value = 0;
  float factor = 0;     // the sample step
  float erf_scale = 0;  // 0.70710677 / sigma
  // Bit k: sample k lies on the box's straight part, where its term is the shadow's edge
  // profile, the same for every such row.
  uint8_t straight = 0;
};
// x relative to the box centre.
float shadow_row_eval(const ShadowRow& row, float x);
// shadow_row_eval of n values at once, bit for bit the same. `edge` (needed when the row has
// straight samples) holds shadow_edge_profile of the same x; out does not overlap x. `rising`:
// x never falls from one value to the next (a row's columns), which spares finding their bounds.
void shadow_row_eval_n(const ShadowRow& row, const float* x, float* out, size_t n, const float* edge = nullptr,
                       bool rising = false);
// Bounds of shadow_row_eval's sum (the value outside the inside width) over every x in
// [x_lo, x_hi]: phi never decreases, nor does either end of a term in x, so each term is at
// least phi(a(x_lo)) − phi(b(x_hi)) and at most 1, and the sum (weights and step ≥ 0) is
// bounded by the same sum of those. NaN where an input is not a number.
float shadow_row_floor(const ShadowRow& row, float x_lo, float x_hi);
float shadow_row_ceiling(const ShadowRow& row);
#if defined(__x86_64__) || defined(__i386__)
// The same two for callers compiled for AVX2, where the processor has it: no test of it a call.
ZARN_AVX2 void shadow_row_eval_n_wide(const ShadowRow& row, const float* x, float* out, size_t n,
                                      const float* edge = nullptr, bool rising = false);
ZARN_AVX2 float shadow_row_floor_wide(const ShadowRow& row, float x_lo, float x_hi);
// phi((x[i] + side[i] × w)k) of eight points for each of the row's four half widths w, sample s
// into out[8s] to out[8s + 7]: side +1 gives the terms' upper ends, −1 their lower ones, each
// with the bits the row's values use.
ZARN_AVX2 void shadow_row_phis8(const ShadowRow& row, const float* x, const float* side, float* out);
#endif
// The term of one sample of half width `half_width` at x: phi((x + w)k) - phi((x - w)k).
float shadow_edge_profile(float erf_scale, float half_width, float x);
void shadow_edge_profile_n(float erf_scale, float half_width, const float* x, float* out, size_t n);

float segment(V2 p, V2 a, V2 b, float hw, bool round);

// Triangle edges: distance positive on c's side; hard-edge ownership; soft edge.
float tri_edge(V2 p, V2 a, V2 b, V2 c);
bool tri_owns(V2 p, V2 a, V2 b, V2 c);
float tri_soft(V2 p, V2 a, V2 b, V2 c);
// aa bit 0: a→b anti-aliased, bit 1: b→c, bit 2: c→a; clear bits are shared hard edges.
float triangle(V2 p, V2 a, V2 b, V2 c, uint32_t aa);

struct ArcPos {
  float s = 0;
  float total = 0;
};
// Arc length along a ring's centre line, clockwise from the top-left corner's end
// (p relative to the box origin).
ArcPos ring_arc(V2 p, V2 size, const Vec4& radii, float bw);
float dash_cov(float s, float total, float dash, float gap, float phase);

}  // namespace zarn::cpu_boot
