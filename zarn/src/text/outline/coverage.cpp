/*
 * Computes how much of a small box around a sample point an outline record covers, once scaled,
 * dilated and optionally hinted. outline_coverage picks the bands the box can touch, moves each
 * piece it needs, and adds the signed area inside the box to the left of that piece. Rising and
 * falling edges cancel outside the shape, which leaves the covered area. The sum becomes a
 * fraction, and fill_texel turns a fraction into a byte.
 */
#include "zarn/src/text/outline/coverage.h"

#include <algorithm>
#include <cmath>

#include "zarn/src/text/outline/build.h"

namespace zarn {

// Every expression here has a twin in shaders/outline.glsl, written in the same order: the
// filler and the GPU fill must store the same byte.

namespace {

constexpr float kNoBandEdge = 3.0e38f;

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// A float band position into a band index, NaN and negatives giving 0.
uint32_t band_index(float v, uint32_t bands) {
  const float top = float(bands - 1);
  // Both range checks come before the cast, because converting a float outside the integer's range
  // is undefined.
  if (!(v > 0.0f)) return 0;
  if (v >= top) return bands - 1;
  return uint32_t(v);
}

}  // namespace

OutlineHint outline_hint_at(const OutlineSnapshot& texels, uint32_t hint) {
  OutlineHint h;
  float* rows[3] = {h.a, h.b, h.c};
  for (uint32_t i = 0; i < 3; ++i) {
    const Texel t = texels.texel(uint64_t(hint) + i);
    rows[i][0] = texel_float(t.x);
    rows[i][1] = texel_float(t.y);
    rows[i][2] = texel_float(t.z);
    rows[i][3] = texel_float(t.w);
  }
  return h;
}

float outline_hint(float y, const OutlineHint& h) {
  // A piecewise linear map: unchanged below a[1], slope c[0] up to a[2], slope c[1] starting from
  // a[3], a plain shift between b[0] and b[2], then slope c[2] starting from b[3].
  if (y < h.a[1]) return y;
  if (y <= h.a[2]) return (y - h.a[1]) * h.c[0] + h.a[1];
  if (y <= h.b[0]) return (y - h.a[2]) * h.c[1] + h.a[3];
  if (y <= h.b[2]) return y + (h.b[1] - h.b[0]);
  return (y - h.b[2]) * h.c[2] + h.b[3];
}

OutlineHead outline_head(const OutlineSnapshot& texels, uint32_t record) {
  // The indices read here and in the band entries serve directly as snapshot positions; the
  // record's own position is not added.
  const Texel t = texels.texel(record);
  return OutlineHead{t.x, t.y, texel_float(t.z), texel_float(t.w)};
}

uint32_t outline_band_low(const OutlineHead& head, float ly, float hw, float r, float reach, float scale) {
  if (head.bands <= 1) return 0;
  // Dilation moves pieces up by as much as 2r and never down, so only the low end looks further.
  // With y0 = 0, inv_h = 0.01, scale = 0.02, ly = 10, hw = 0.5, r = 1 and no reach, the low value
  // is 375 * 0.01 = 3.75, band 3, and the high one 5.25, band 5.
  const float v = std::floor(((ly - hw - 2.0f * r - reach) / scale - head.y0) * head.inv_h);
  return band_index(v, head.bands);
}

uint32_t outline_band_high(const OutlineHead& head, float ly, float hw, float reach, float scale) {
  if (head.bands <= 1) return 0;
  const float v = std::floor(((ly + hw + reach) / scale - head.y0) * head.inv_h);
  return band_index(v, head.bands);
}

void outline_band_edges(const OutlineHead& head, uint32_t band, float scale, float& e0, float& e1) {
  if (head.bands <= 1) {
    e0 = -kNoBandEdge;
    e1 = kNoBandEdge;
    return;
  }
  e0 = (head.y0 + float(band) / head.inv_h) * scale;
  e1 = (head.y0 + float(band + 1) / head.inv_h) * scale;
}

MovedPiece outline_moved_piece(const OutlineSnapshot& texels, uint64_t at, float scale, float radius, float e0,
                               float e1, const OutlineHint* hint) {
  const Texel t0 = texels.texel(at), t1 = texels.texel(at + 1);
  const uint32_t code = t1.z;
  const float oax = float(int32_t(code & 3u) - 1) * radius, oay = float((code >> 2) & 3u) * radius;
  const float obx = float(int32_t((code >> 4) & 3u) - 1) * radius, oby = float((code >> 6) & 3u) * radius;
  MovedPiece m;
  m.p0x = texel_float(t0.x) * scale + oax;
  m.p0y = texel_float(t0.y) * scale + oay;
  m.p1x = texel_float(t0.z) * scale + oax;
  m.p1y = texel_float(t0.w) * scale + oay;
  m.p2x = texel_float(t1.x) * scale + obx;
  m.p2y = texel_float(t1.y) * scale + oby;
  // The edges take the piece's own move and hint, so the cuts made in neighbouring bands still
  // meet.
  m.be0 = e0 + oay;
  m.be1 = e1 + oay;
  m.right = texel_float(t1.w);
  if (hint) {
    m.p0y = outline_hint(m.p0y, *hint);
    m.p1y = outline_hint(m.p1y, *hint);
    m.p2y = outline_hint(m.p2y, *hint);
    m.be0 = outline_hint(m.be0, *hint);
    m.be1 = outline_hint(m.be1, *hint);
  }
  m.connector = (code & kConnectorBit) != 0;
  // The two ends of a connector move differently, so its control point is recomputed, after
  // hinting, to keep it straight.
  if (m.connector) {
    m.p1x = (m.p0x + m.p2x) * 0.5f;
    m.p1y = (m.p0y + m.p2y) * 0.5f;
  }
  return m;
}

// Finds where a monotone quadratic reaches level v, giving 0 if it starts at or past v and 1 if it
// ends at or before v.
float outline_level_t(float a2, float a1, float q1, float q3, float v, bool rising) {
  const float g = rising ? 1.0f : -1.0f;
  const float c = q1 - v;
  if (c * g >= 0.0f) return 0.0f;
  if ((q3 - v) * g <= 0.0f) return 1.0f;
  const float disc = std::max(a1 * a1 - 4.0f * a2 * c, 0.0f);
  const float sq = std::sqrt(disc);
  // Adding a1 and the root with the same sign avoids cancellation; the two solutions are then qq /
  // a2 and c / qq. The second also works for straight lines: a2 = 0, a1 = 4, c = -1 gives qq = -4
  // and t = 0.25.
  const float qq = -0.5f * (a1 + (a1 >= 0.0f ? sq : -sq));
  // Picks the solution whose slope has the curve's direction; the other lies on the parabola's
  // opposite branch.
  const bool use_r1 = (a1 < 0.0f) == rising;
  const float num = use_r1 ? qq : c;
  const float den = use_r1 ? a2 : qq;
  if (den == 0.0f) return 0.0f;
  return clampf(num / den, 0.0f, 1.0f);
}

float outline_full_term(float q1y, float q3y, float wlo, float whi, float hx) {
  // The piece is right of the box, so the full width counts. With hx = 0.5, a window of -0.5 to
  // 0.5 and y from -0.25 to 2, this is 1 * (0.5 + 0.25) = 0.75.
  return 2.0f * hx * (clampf(q3y, wlo, whi) - clampf(q1y, wlo, whi));
}

float outline_right_part(float a2y, float a1y, float ra, float rb, float hx) {
  const float len = std::max(rb - ra, 0.0f);
  const float rm = (ra + rb) * 0.5f;
  // Length times the slope at the middle is the exact change in y for a quadratic.
  return len * (2.0f * a2y * rm + a1y) * (2.0f * hx);
}

float outline_integrate_x(float q1x, float q2x, float q3x, float a2y, float a1y, float tx, float ty, float hx) {
  if (ty <= tx) return 0.0f;
  const float a2x = q1x - 2.0f * q2x + q3x;
  const float a1x = 2.0f * (q2x - q1x);
  const bool xr = q3x >= q1x;
  const float tl = clampf(outline_level_t(a2x, a1x, q1x, q3x, -hx, xr), tx, ty);
  const float th = clampf(outline_level_t(a2x, a1x, q1x, q3x, hx, xr), tx, ty);
  // Between t1 and t2 the curve is inside the box. A curve going right leaves it at t2, one going
  // left enters it at t1, and the part beyond hx is added at full width.
  const float t1 = xr ? tl : th;
  const float t2 = std::max(xr ? th : tl, t1);
  float inside = 0.0f;
  if (t2 > t1) {
    const float tm = (t1 + t2) * 0.5f;
    const float d = (t2 - t1) * 0.5f;
    const float xm = (a2x * tm + a1x) * tm + q1x + hx;
    const float dx = 2.0f * a2x * tm + a1x;
    const float dy = 2.0f * a2y * tm + a1y;
    // The exact integral of (x + hx) dy, expanded around the middle tm, where the odd powers
    // cancel.
    inside = 2.0f * d * xm * dy + (2.0f * d * d * d / 3.0f) * (a2x * dy + 2.0f * a2y * dx);
  }
  return inside + outline_right_part(a2y, a1y, xr ? t2 : tx, xr ? ty : t1, hx);
}

float outline_integrate(float q1x, float q1y, float q2x, float q2y, float q3x, float q3y, float lo, float hi,
                        float hx) {
  const float a2y = q1y - 2.0f * q2y + q3y;
  const float a1y = 2.0f * (q2y - q1y);
  const bool yr = q3y >= q1y;
  // A falling curve meets hi first, so the levels swap to keep tx before ty. Its negative slope
  // makes the term negative.
  const float tx = outline_level_t(a2y, a1y, q1y, q3y, yr ? lo : hi, yr);
  const float ty = outline_level_t(a2y, a1y, q1y, q3y, yr ? hi : lo, yr);
  return outline_integrate_x(q1x, q2x, q3x, a2y, a1y, tx, ty, hx);
}

int32_t coverage_fixed(float term) {
  const float v = clampf(term * kCoverageFixedOne, -1073741824.0f, 1073741824.0f);
  // clampf passes NaN through, so it is caught here before the integer conversion; the clamp to
  // 2^30 keeps other values in range.
  if (!(v == v)) return 0;
  return int32_t(std::nearbyint(v));
}

float coverage_from_fixed(uint32_t sum, float hx, float hw) {
  // The sum is read back as signed, and its size counts whichever way the outline turns.
  const float acc = std::abs(float(int32_t(sum))) / kCoverageFixedOne;
  return std::min(acc / (4.0f * hx * hw), 1.0f);
}

uint8_t fill_texel(float coverage) {
  const float v = std::nearbyint(coverage * 255.0f);
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : uint8_t(v);
}

float outline_coverage(const OutlineSnapshot& texels, uint32_t record, uint32_t hint, float lx, float ly, float scale,
                       float radius, float hw, float hx) {
  const OutlineHead head = outline_head(texels, record);
  const bool hinted = hint != 0;
  const OutlineHint h = hinted ? outline_hint_at(texels, hint) : OutlineHint{};
  const float reach = hinted ? kOutlineHintReach : 0.0f;
  const uint32_t b0 = outline_band_low(head, ly, hw, radius, reach, scale);
  const uint32_t b1 = outline_band_high(head, ly, hw, reach, scale);
  uint32_t acc = 0;
  for (uint32_t band = b0; band <= b1; ++band) {
    float e0, e1;
    outline_band_edges(head, band, scale, e0, e1);
    const Texel entry = texels.texel(uint64_t(head.bands_at) + band);
    // Must agree with the list size from which build_outline_bands sorts.
    const bool sorted = entry.y > 4;
    for (uint32_t k = 0; k < entry.y; ++k) {
      const uint64_t at = uint64_t(entry.x) + 2ull * k;
      // Uses the stored right edge plus the largest move in x, to reject a piece before moving it.
      if (texel_float(texels.texel(at + 1).w) * scale + radius - lx <= -hx) {
        if (sorted) break;
        continue;
      }
      const MovedPiece m = outline_moved_piece(texels, at, scale, radius, e0, e1, hinted ? &h : nullptr);
      float wlo = -hw, whi = hw;
      // A piece listed in several bands counts just its share in each. A connector is listed once
      // and keeps the whole window.
      if (!m.connector) {
        wlo = std::max(wlo, m.be0 - ly);
        whi = std::min(whi, m.be1 - ly);
      }
      const float q1x = m.p0x - lx, q1y = m.p0y - ly, q3x = m.p2x - lx, q3y = m.p2y - ly;
      const float lo = std::max(wlo, std::min(q1y, q3y));
      const float hi = std::min(whi, std::max(q1y, q3y));
      // With radius 0 a connector has no height and drops out here.
      if (hi <= lo || std::max(q1x, q3x) <= -hx) continue;
      float term;
      if (std::min(q1x, q3x) >= hx) {
        term = outline_full_term(q1y, q3y, wlo, whi, hx);
      } else {
        term = outline_integrate(q1x, q1y, m.p1x - lx, m.p1y - ly, q3x, q3y, lo, hi, hx);
      }
      // Unsigned addition wraps, so negative terms add correctly and the total does not depend on
      // the order of the pieces.
      acc += uint32_t(coverage_fixed(term));
    }
  }
  return coverage_from_fixed(acc, hx, hw);
}

}  // namespace zarn
