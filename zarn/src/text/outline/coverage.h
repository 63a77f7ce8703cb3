#pragma once
// The Windfoil box filter over an outline record: how much of a pixel-sized box a glyph
// covers, from the record's banded monotone quadratics with their dilation moves and vertical
// hint. The CPU filler and the uber shader (shaders/outline.glsl) compute every term with the
// same 32-bit float operations in the same order, and add the terms in fixed point, so the
// order of adding (a band walk per pixel on the GPU, sorted rows with suffix sums on the CPU)
// cannot change a byte.
#include <bit>
#include <cstdint>

#include "zarn/src/text/outline/store.h"

namespace zarn {

// How far a hinted record reaches past its outline for the bands it reads, in pixels.
inline constexpr float kOutlineHintReach = 1.5f;
// One coverage unit in the fixed-point sum (2^20): a term of magnitude t adds round(t × 2^20).
inline constexpr float kCoverageFixedOne = 1048576.0f;

inline float texel_float(uint32_t bits) { return std::bit_cast<float>(bits); }

// The three texels of a hint record as floats: a = (−d, lo, x, xt), b = (middle, mt, cap, ct),
// c = (s1, s2, s3, −).
struct OutlineHint {
  float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0}, c[4] = {0, 0, 0, 0};
};
OutlineHint outline_hint_at(const OutlineSnapshot& texels, uint32_t hint);
float outline_hint(float y, const OutlineHint& h);

// The record's head: band count, lowest y (font units) and bands per font unit.
struct OutlineHead {
  uint32_t bands_at = 0, bands = 0;
  float y0 = 0, inv_h = 0;
};
OutlineHead outline_head(const OutlineSnapshot& texels, uint32_t record);
// The band a box reaches at its bottom (ly − hw − 2r − reach) and at its top (ly + hw + reach).
uint32_t outline_band_low(const OutlineHead& head, float ly, float hw, float r, float reach, float scale);
uint32_t outline_band_high(const OutlineHead& head, float ly, float hw, float reach, float scale);
// The y range of a band in pixels before its moves: ±3.0e38 for a record of one band.
void outline_band_edges(const OutlineHead& head, uint32_t band, float scale, float& e0, float& e1);

// One piece of a band in pixels: its dilation moves applied, then the hint, then a connector's
// control point put midway.
struct MovedPiece {
  float p0x = 0, p0y = 0, p1x = 0, p1y = 0, p2x = 0, p2y = 0;
  float be0 = 0, be1 = 0;  // the band's rows, moved and hinted
  float right = 0;         // the unmoved right edge in font units
  bool connector = false;
};
// `at`: the piece's first texel; `hint`: none for an unhinted record.
MovedPiece outline_moved_piece(const OutlineSnapshot& texels, uint64_t at, float scale, float radius, float e0,
                               float e1, const OutlineHint* hint);

// Where a monotone quadratic (coefficients a2, a1 along one axis, start q1 and end q3 relative to
// the box) reaches the level v, from 0 to 1.
float outline_level_t(float a2, float a1, float q1, float q3, float v, bool rising);

// The box-filtered winding of one piece relative to the box centre between rows lo and hi,
// 2hx wide, given its y-level parameters tx (entering the rows) and ty (leaving them).
// The term of a piece that lies wholly right of the box: its full height within the window.
float outline_full_term(float q1y, float q3y, float wlo, float whi, float hx);
// The part of a piece's integral right of the box, over [ra, rb].
float outline_right_part(float a2y, float a1y, float ra, float rb, float hx);
float outline_integrate_x(float q1x, float q2x, float q3x, float a2y, float a1y, float tx, float ty, float hx);
float outline_integrate(float q1x, float q1y, float q2x, float q2y, float q3x, float q3y, float lo, float hi,
                        float hx);

// A term into the fixed-point sum, and the sum back into a coverage.
int32_t coverage_fixed(float term);
float coverage_from_fixed(uint32_t sum, float hx, float hw);
// Coverage × 255 rounded to the nearest byte, ties to even.
uint8_t fill_texel(float coverage);

// The coverage of the box 2hx × 2hw centred at (lx, ly) (pixels from the pen, y up), walking
// the record band by band as the shader does.
float outline_coverage(const OutlineSnapshot& texels, uint32_t record, uint32_t hint, float lx, float ly, float scale,
                       float radius, float hw, float hx);

}  // namespace zarn
