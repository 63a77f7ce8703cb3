/*
 * Puts a box a gap away from its anchor on the side's axis, flipping it across when needed, and
 * aligns and clamps it on the cross axis. anchored_place positions a box of known size, while
 * anchor_constrain_limit gives the size to shrink to when neither side has room.
 */
#include "zarn/src/runtime/anchor/anchored_place.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zarn-base/src/log.h"

namespace zarn {

namespace {

// Without the test, a NaN v would come out of min and max as hi and pass for a real position.
float clamp_checked(float v, float lo, float hi) {
  if (std::isnan(v) || std::isnan(lo) || std::isnan(hi)) {
    fatal("anchored placement clamp failed: a bound is not a number");
  }
  return std::min(hi, std::max(v, lo));
}

// Cross-axis position by alignment, switched to the other edge when it crosses the margin.
float cross_place(AnchorAlign align, float a0, float a1, float size, float extent) {
  const float m = kAnchorMargin;
  float c;
  switch (align) {
    case AnchorAlign::kCenter:
      c = (a0 + a1 - size) * 0.5f;
      break;
    case AnchorAlign::kEnd:
      c = a1 - size;
      if (c < m && a0 + size <= extent - m) c = a0;
      break;
    default:
      c = a0;
      // With an anchor from 80 to 90, a size of 50 and an extent of 100, the end at 130 crosses
      // 92, so the box starts at 40 instead.
      if (c + size > extent - m && a1 - size >= m) c = a1 - size;
      break;
  }
  // The upper bound never goes below the margin, so a box wider than the viewport sits at m.
  return clamp_checked(std::max(c, m), std::numeric_limits<float>::lowest(),
                       std::max(extent - size - m, m));
}

// A gap that is not a finite number would carry into the position: the margin stands in for it.
float usable_gap(float gap) { return std::isfinite(gap) ? gap : kAnchorMargin; }

}  // namespace

PlacedPoint anchored_place(const AnchorSpec& spec, AnchorRect a, float w, float h,
                           float viewport_w, float viewport_h) {
  if (std::isnan(w) || std::isnan(h) || std::isnan(viewport_w) || std::isnan(viewport_h)) {
    fatal("anchored placement clamp failed: a size is not a number");
  }
  const float m = kAnchorMargin, g = usable_gap(spec.gap);
  PlacedPoint p;
  switch (spec.side) {
    case AnchorSide::kAbove:
      p.y = a.top - h - g;
      // The flip needs the whole box to fit on the other side, otherwise the preferred side stays.
      // An anchor from 30 to 50, h 40, gap 4 and a viewport of 200 give -14, so y becomes 54.
      if (p.y < m && a.bottom + g + h <= viewport_h - m) p.y = a.bottom + g;
      p.x = cross_place(spec.align, a.left, a.right, w, viewport_w);
      p.y = std::max(p.y, m);
      break;
    case AnchorSide::kBelow:
      p.y = a.bottom + g;
      if (p.y + h > viewport_h - m && a.top - h - g >= m) p.y = a.top - h - g;
      p.x = cross_place(spec.align, a.left, a.right, w, viewport_w);
      p.y = std::max(p.y, m);
      break;
    case AnchorSide::kLeft:
      p.x = a.left - w - g;
      if (p.x < m && a.right + g + w <= viewport_w - m) p.x = a.right + g;
      p.y = cross_place(spec.align, a.top, a.bottom, h, viewport_h);
      p.x = std::max(p.x, m);
      break;
    case AnchorSide::kRight:
      p.x = a.right + g;
      if (p.x + w > viewport_w - m && a.left - w - g >= m) p.x = a.left - w - g;
      p.y = cross_place(spec.align, a.top, a.bottom, h, viewport_h);
      p.x = std::max(p.x, m);
      break;
  }
  // The margin is a whole number, so rounding after the clamp cannot bring a position back under
  // it.
  if (spec.snap) {
    p.x = std::floor(p.x + 0.5f);
    p.y = std::floor(p.y + 0.5f);
  }
  return p;
}

std::optional<float> anchor_constrain_limit(const AnchorSpec& spec, AnchorRect a, float size,
                                            float scale, float viewport_w, float viewport_h) {
  // The lower bound keeps a zero scale out of the division at the end.
  float s = std::max(scale, 0.001f);
  float g = usable_gap(spec.gap) * (s != 1.0f ? s : 1.0f);
  bool vertical = spec.side == AnchorSide::kAbove || spec.side == AnchorSide::kBelow;
  float start = vertical ? a.top : a.left, end = vertical ? a.bottom : a.right;
  float extent = vertical ? viewport_h : viewport_w;
  float before = start - g - kAnchorMargin;
  float after = extent - kAnchorMargin - (end + g);
  bool own_is_before = spec.side == AnchorSide::kAbove || spec.side == AnchorSide::kLeft;
  float own = own_is_before ? before : after, other = own_is_before ? after : before;
  float scaled = size * s;
  if (scaled <= own || scaled <= other) return std::nullopt;
  // Taking off half a pixel and rounding down keeps the limit under the room. With rooms of 84 and
  // 164 and a scale of 2, a size of 100 needs 200, so the limit is 163, returned as 81.5.
  float limit = std::max(0.0f, std::floor(std::max(before, after) - 0.5f));
  return limit / s;
}

}  // namespace zarn
