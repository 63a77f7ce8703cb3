#pragma once
// Conservative geometry of fully covered areas: the opaque interior of a box, the
// covered span of a rounded rectangle or a clip on one pixel row, and the rows at
// which those spans can change. Each may report less than the truly opaque area,
// never more.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "zarn/src/render/cpu_boot/clip.h"
#include "zarn/src/render/cpu_boot/coverage.h"

namespace zarn::cpu_boot {

struct OpaqueInterior {
  Vec4 rect;   // x0, y0, x1, y1
  Vec4 radii;  // negative = continuous corner
  float inset = 0;  // distance from the edges within which coverage is not yet full
};

// A horizontal range of pixel centres; empty is (+inf, -inf).
struct RowSpan {
  float left;
  float right;
};
inline constexpr RowSpan kEmptySpan{INFINITY, -INFINITY};

// How far a corner of radius r reaches along each edge, in a rectangle of half
// sizes hw, hh. Inline: band planning asks for these several times per instance.
inline float corner_extent(float r, float hw, float hh) {
  const float h = std::min(hw, hh);
  if (r >= 0.0f) return std::min(r, h);
  return kContinuousK * std::min(-r, h);
}
// 0.5 for a hard edge (offset ≥ 1 or no fade), else max(|fade|, 0.5).
inline float clip_edge_inset(const UnpackedClip& clip, int edge) {
  const float f = clip.fade[edge];
  if (clip.offset[edge] >= 1.0f || f == 0.0f) return 0.5f;
  return std::max(std::fabs(f), 0.5f);
}

OpaqueInterior opaque_interior(const Instance& inst);
RowSpan rounded_rect_row_span(const Vec4& rect, const Vec4& radii, float inset, float y);
inline RowSpan rounded_rect_row_span(const OpaqueInterior& body, float y) {
  return rounded_rect_row_span(body.rect, body.radii, body.inset, y);
}
RowSpan clip_row_span(const UnpackedClip& clip, float y);
// Whether the rows y_first .. y_end − 1 all lie in the clip's vertical opaque band.
bool clip_rows_opaque(const UnpackedClip& clip, uint32_t y_first, uint32_t y_end);
// Appends the rows at which clip_row_span can change (two, four when rounded).
void clip_row_breaks(const UnpackedClip& clip, std::vector<uint32_t>& out);

}  // namespace zarn::cpu_boot
