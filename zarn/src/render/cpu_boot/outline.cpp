/*
 * Computes how much of a square box a glyph outline covers by summing, over its curve pieces, the
 * signed box area to the left of each. The box's height selects bands of the record, and each band
 * lists pieces that are scaled, moved by the dilation radius, hinted and made relative to the box
 * centre. Pieces wholly left or right of the box are settled cheaply; the others go to the
 * closed-form integral. Opposite edges cancel in the sum, so it means coverage only once all
 * selected bands are added.
 */
#include "zarn/src/render/cpu_boot/outline.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zarn::cpu_boot {
namespace {

float as_float(uint32_t bits) { return std::bit_cast<float>(bits); }

// Bits 0 and 1 hold the x step plus one, bits 2 and 3 the y step, which is never negative. For
// example, m = 6 moves by (r, r).
V2 move_of(uint32_t m, float r) {
  return {static_cast<float>(static_cast<int>(m & 3u) - 1) * r, static_cast<float>((m >> 2) & 3u) * r};
}

// A piecewise map of heights whose tests run upwards, so it needs lo ≤ x ≤ middle ≤ cap. The
// member order matters too, as the record's values are assigned by position.
struct Hint {
  float lo, x, xt, middle, mt, cap, ct, s1, s2, s3;
  float apply(float y) const {
    if (y < lo) return y;
    if (y <= x) return (y - lo) * s1 + lo;
    if (y <= middle) return (y - x) * s2 + xt;
    if (y <= cap) return y + (mt - middle);
    return (y - cap) * s3 + ct;
  }
};

// Integrates (x + hx) · dy from ta to tb. Expanding about the midpoint cancels the odd powers, so
// the two remaining terms are exact for a quadratic.
float outline_inside(V2 a2, V2 a1, float x0, float ta, float tb, float hx) {
  if (tb <= ta) return 0.0f;
  const float tm = (ta + tb) / 2.0f;
  const float d = (tb - ta) / 2.0f;
  const float x_mid = (a2.x * tm + a1.x) * tm + x0 + hx;
  const V2 dmid{2.0f * a2.x * tm + a1.x, 2.0f * a2.y * tm + a1.y};
  return 2.0f * d * x_mid * dmid.y + (2.0f * d * d * d / 3.0f) * (a2.x * dmid.y + 2.0f * a2.y * dmid.x);
}

}  // namespace

float outline_integrate(V2 q1, V2 q2, V2 q3, float lo, float hi, float hx) {
  const V2 a2{q1.x - 2.0f * q2.x + q3.x, q1.y - 2.0f * q2.y + q3.y};
  const V2 a1{2.0f * (q2.x - q1.x), 2.0f * (q2.y - q1.y)};
  const bool y_rising = q3.y >= q1.y;
  const bool x_rising = q3.x >= q1.x;
  // Lanes 0 and 1 are where the piece enters and leaves the rows, in its own direction; lanes 2
  // and 3 are where it crosses the box's sides.
  const float targets[4] = {y_rising ? lo : hi, y_rising ? hi : lo, -hx, hx};
  float t[4];
  for (int lane = 0; lane < 4; ++lane) {
    const bool along_y = lane < 2;
    const float A2 = along_y ? a2.y : a2.x;
    const float A1 = along_y ? a1.y : a1.x;
    const float start = along_y ? q1.y : q1.x;
    const float end = along_y ? q3.y : q3.x;
    const bool rising = along_y ? y_rising : x_rising;
    const float sg = rising ? 1.0f : -1.0f;
    const float gap = start - targets[lane];
    const bool sat0 = gap * sg >= 0.0f;
    const bool sat1 = (end - targets[lane]) * sg <= 0.0f;
    const float disc = std::max(A1 * A1 - 4.0f * A2 * gap, 0.0f);
    const float sq = std::sqrt(disc);
    // Adding the root with A1's own sign avoids cancellation and still works for a straight piece,
    // where A2 is 0. With A1 = 4 and gap = -1, qq is -4 and gap / qq gives t = 0.25. use_r1 picks
    // the root at which the curve travels in the piece's direction.
    const float qq = -0.5f * (A1 + (A1 >= 0.0f ? sq : -sq));
    const bool use_r1 = (A1 < 0.0f) == rising;
    const float num = use_r1 ? qq : gap;
    const float den = use_r1 ? A2 : qq;
    const float t_raw = clampf(den != 0.0f ? num / den : 0.0f, 0.0f, 1.0f);
    t[lane] = sat0 ? 0.0f : (sat1 ? 1.0f : t_raw);
  }
  if (t[1] <= t[0]) return 0.0f;
  const float tc2 = clampf(t[2], t[0], t[1]);
  const float tc3 = clampf(t[3], t[0], t[1]);
  const float t1 = x_rising ? tc2 : tc3;
  const float t2 = std::max(x_rising ? tc3 : tc2, t1);
  float acc = outline_inside(a2, a1, q1.x, t1, t2, hx);
  // While the piece is right of the box, the full width 2 hx lies to its left. That stretch comes
  // after t2 when x rises and before t1 when it falls; the stretch left of the box adds nothing.
  const float ra = x_rising ? t2 : t[0];
  const float rb = x_rising ? t[1] : t1;
  const float dd = std::max(rb - ra, 0.0f);
  const float tm = (ra + rb) / 2.0f;
  acc += dd * (2.0f * a2.y * tm + a1.y) * (2.0f * hx);
  return acc;
}

float outline_coverage_cpu(const OutlineSnapshot& store, uint32_t rec, uint32_t hint_index, V2 local, float scale,
                           float r, float hw) {
  const Texel head = store.texel(rec);
  const uint32_t count = head.y;
  const float y0 = as_float(head.z);
  const float inv_h = as_float(head.w);
  Hint hint{};
  const bool hinted = hint_index != 0;
  if (hinted) {
    const Texel a = store.texel(hint_index), b = store.texel(uint64_t{hint_index} + 1),
                c = store.texel(uint64_t{hint_index} + 2);
    hint = {as_float(a.y), as_float(a.z), as_float(a.w), as_float(b.x), as_float(b.y),
            as_float(b.z), as_float(b.w), as_float(c.x), as_float(c.y), as_float(c.z)};
  }
  const float reach = hinted ? 1.5f : 0.0f;
  uint32_t b0 = 0, b1 = 0;
  if (count > 1) {
    const float last = static_cast<float>(count - 1);
    // Moves only raise a piece, so the search reaches 2 r further down but not up. With y0 = -200,
    // inv_h = 0.01, scale = 0.02, local.y = 10, hw = 0.5 and no r or hint, the bands are 6 and 7,
    // given enough of them.
    b0 = sat_u32(clampf(std::floor(((local.y - hw - 2.0f * r - reach) / scale - y0) * inv_h), 0.0f, last));
    b1 = sat_u32(clampf(std::floor(((local.y + hw + reach) / scale - y0) * inv_h), 0.0f, last));
  }
  if (b1 < b0) return 0.0f;

  float acc = 0.0f;
  for (uint32_t band = b0; band <= b1; ++band) {
    float e0 = -3e38f, e1 = 3e38f;
    if (count > 1) {
      e0 = (y0 + static_cast<float>(band) / inv_h) * scale;
      e1 = (y0 + static_cast<float>(band + 1) / inv_h) * scale;
    }
    const Texel entry = store.texel(uint64_t{head.x} + band);
    const bool sorted = entry.y > 4;
    for (uint32_t k = 0; k < entry.y; ++k) {
      const Texel t0 = store.texel(uint64_t{entry.x} + 2 * uint64_t{k});
      const Texel t1 = store.texel(uint64_t{entry.x} + 2 * uint64_t{k} + 1);
      // Nothing of the box lies left of such a piece. Stopping early relies on lists of more than
      // four being ordered by falling t1.w; shorter lists may have any order.
      if (as_float(t1.w) * scale + r - local.x <= -hw) {
        if (sorted) break;
        continue;
      }
      const uint32_t code = t1.z;
      const V2 oa = move_of(code & 15u, r), ob = move_of((code >> 4) & 15u, r);
      V2 p0{as_float(t0.x) * scale + oa.x, as_float(t0.y) * scale + oa.y};
      V2 p1{as_float(t0.z) * scale + oa.x, as_float(t0.w) * scale + oa.y};
      V2 p2{as_float(t1.x) * scale + ob.x, as_float(t1.y) * scale + ob.y};
      // The band's edges take the same move and hint as the piece, so neighbouring bands still cut
      // it at the same point and no part is counted twice.
      float be0 = e0 + oa.y, be1 = e1 + oa.y;
      if (hinted) {
        p0.y = hint.apply(p0.y);
        p1.y = hint.apply(p1.y);
        p2.y = hint.apply(p2.y);
        be0 = hint.apply(be0);
        be1 = hint.apply(be1);
      }
      float wlo = -hw, whi = hw;
      // These pieces become straight lines and are not cut to the band, so one listed in two of
      // the visited bands would add its area twice.
      if ((code & 256u) != 0) {
        p1 = {(p0.x + p2.x) / 2.0f, (p0.y + p2.y) / 2.0f};
      } else {
        wlo = std::max(-hw, be0 - local.y);
        whi = std::min(hw, be1 - local.y);
      }
      const V2 q1{p0.x - local.x, p0.y - local.y}, q2{p1.x - local.x, p1.y - local.y},
          q3{p2.x - local.x, p2.y - local.y};
      const float lo = std::max(wlo, std::min(q1.y, q3.y));
      const float hi = std::min(whi, std::max(q1.y, q3.y));
      if (hi <= lo || std::max(q1.x, q3.x) <= -hw) continue;
      // Only the height inside the window matters here, signed by direction, so no roots are
      // solved.
      if (std::min(q1.x, q3.x) >= hw) {
        acc += 2.0f * hw * (clampf(q3.y, wlo, whi) - clampf(q1.y, wlo, whi));
      } else {
        acc += outline_integrate(q1, q2, q3, lo, hi, hw);
      }
    }
  }
  // The sign depends on the contour's direction, hence fabs; overlapping contours can exceed the
  // box's area, hence the limit. hw must be above zero.
  return std::min(std::fabs(acc) / (4.0f * hw * hw), 1.0f);
}

}  // namespace zarn::cpu_boot
