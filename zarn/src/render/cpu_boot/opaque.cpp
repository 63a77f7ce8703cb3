/*
 * Finds the area that is sure to be fully covered, preferring to report too little. An instance is
 * reduced to a rectangle, radii and an inset, which the row query turns into a span of x at one
 * pixel-centre y. Clips put their rounded shape through that same query and intersect the result
 * with their own edges. Spans, row bands and breaks all rest on clip_edge_inset and corner_extent,
 * so a change to either moves them together.
 */
#include "zarn/src/render/cpu_boot/opaque.h"

#include <algorithm>

#include "zarn/src/render/cpu_boot/coverage.h"

namespace zarn::cpu_boot {
namespace {

float max3(float a, float b, float c) { return std::max(std::max(a, b), c); }

}  // namespace

OpaqueInterior opaque_interior(const Instance& inst) {
  const float soft = std::max(inst.params.z, 0.5f);
  const float bw = inst.params.x;
  const Vec4& r = inst.rect;
  const Vec4 box{r.x, r.y, r.x + r.z, r.y + r.w};
  const Vec4& w = inst.uv;
  if (!(bw > 0.0f)) return {box, inst.radii, soft};
  const bool kind0 = instance_kind(inst) == InstanceKind::Box;
  // A negative w.z switches the per-side widths off, as do four zeros; the single width bw then
  // counts for every side.
  const bool sides = w.z >= 0.0f && (w.x != 0.0f || w.y != 0.0f || w.z != 0.0f || w.w != 0.0f);
  if (kind0 && sides) {
    const float top = w.x, right = w.y, bottom = w.z, left = w.w;
    // The centre shifts by half the difference of opposite widths. For x 0 to 100 with left 8 and
    // right 4, hx is 44 and cx 52, giving 8 to 96. Widths that use up the box leave a zero size,
    // never a reversed one.
    const float hx = std::max(0.0f, r.z / 2.0f - (left + right) / 2.0f);
    const float hy = std::max(0.0f, r.w / 2.0f - (top + bottom) / 2.0f);
    const float cx = r.x + r.z / 2.0f + (left - right) / 2.0f;
    const float cy = r.y + r.w / 2.0f + (top - bottom) / 2.0f;
    const float cut[4] = {std::max(top, left), std::max(top, right), std::max(bottom, right),
                          std::max(bottom, left)};
    const float in[4] = {inst.radii.x, inst.radii.y, inst.radii.z, inst.radii.w};
    float out[4];
    for (int i = 0; i < 4; ++i) {
      // The wider adjoining side shortens each radius, and the sign survives because it selects
      // the corner shape: -12 behind a side of 8 becomes -4.
      const float m = std::max(std::fabs(in[i]) - cut[i], 0.0f);
      out[i] = in[i] < 0.0f ? -m : m;
    }
    return {{cx - hx, cy - hy, cx + hx, cy + hy}, {out[0], out[1], out[2], out[3]}, soft};
  }
  return {box, inst.radii, soft + bw};
}

RowSpan rounded_rect_row_span(const Vec4& rect, const Vec4& radii, float inset, float y) {
  if (y - rect.y < inset || rect.w - y < inset) return kEmptySpan;
  const float h = std::min((rect.z - rect.x) / 2.0f, (rect.w - rect.y) / 2.0f);
  const bool top_half = y < (rect.y + rect.w) / 2.0f;
  const float rl = top_half ? radii.x : radii.w;
  const float rr = top_half ? radii.y : radii.z;
  const float ml = corner_extent(rl, h, h);
  const float mr = corner_extent(rr, h, h);
  const float d = std::min(y - rect.y, rect.w - y);
  // Within a corner's height its whole extent is given up instead of following the curve. With
  // radius 10 and inset 0.5, a row 5.5 below the top starts 10 in, one 10.5 below starts 0.5 in.
  // On a narrow rectangle left can pass right, which also means empty.
  const float left = rect.x + (d < ml ? std::max(ml, inset) : inset);
  const float right = rect.z - (d < mr ? std::max(mr, inset) : inset);
  return {left, right};
}

RowSpan clip_row_span(const UnpackedClip& clip, float y) {
  const Vec4& r = clip.rect;
  if (y < r.y + clip_edge_inset(clip, kTop) || y > r.w - clip_edge_inset(clip, kBottom)) return kEmptySpan;
  RowSpan s{r.x + clip_edge_inset(clip, kLeft), r.z - clip_edge_inset(clip, kRight)};
  if (clip.rounded) {
    const RowSpan c = rounded_rect_row_span(r, clip.radii, 0.5f, y);
    s = {std::max(s.left, c.left), std::min(s.right, c.right)};
  }
  return s;
}

bool clip_rows_opaque(const UnpackedClip& clip, uint32_t y_first, uint32_t y_end) {
  const Vec4& r = clip.rect;
  float top = clip_edge_inset(clip, kTop);
  float bottom = clip_edge_inset(clip, kBottom);
  if (clip.rounded) {
    const float hw = (r.z - r.x) / 2.0f, hh = (r.w - r.y) / 2.0f;
    const Vec4& k = clip.radii;
    top = std::max(top, max3(corner_extent(k.x, hw, hh), corner_extent(k.y, hw, hh), 0.5f) + 1.0f);
    bottom = std::max(bottom, max3(corner_extent(k.w, hw, hh), corner_extent(k.z, hw, hh), 0.5f) + 1.0f);
  }
  return static_cast<float>(y_end) - 0.5f <= r.w - bottom && r.y + top <= static_cast<float>(y_first) + 0.5f;
}

void clip_row_breaks(const UnpackedClip& clip, std::vector<uint32_t>& out) {
  const Vec4& r = clip.rect;
  // A row counts by its centre, hence the 0.5. Hard edges at 10 and 50 give breaks 10 and 50, and
  // a radius of 10 adds 20 and 40, so the list is not in ascending order.
  out.push_back(break_row(std::ceil(r.y + clip_edge_inset(clip, kTop) - 0.5f)));
  out.push_back(break_row(std::floor(r.w - clip_edge_inset(clip, kBottom) - 0.5f) + 1.0f));
  if (clip.rounded) {
    const float hw = (r.z - r.x) / 2.0f, hh = (r.w - r.y) / 2.0f;
    const Vec4& k = clip.radii;
    out.push_back(break_row(std::ceil(r.y + max3(corner_extent(k.x, hw, hh), corner_extent(k.y, hw, hh), 0.5f) - 0.5f)));
    out.push_back(break_row(
        std::floor(r.w - max3(corner_extent(k.z, hw, hh), corner_extent(k.w, hw, hh), 0.5f) - 0.5f) + 1.0f));
  }
}

}  // namespace zarn::cpu_boot
