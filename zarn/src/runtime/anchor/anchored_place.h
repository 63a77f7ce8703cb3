#pragma once
// Placement of anchored elements (menus, tooltips, pop-overs) beside their anchor's rectangle,
// flipping to the other side and clamping to the viewport's 8-pixel margin.
#include <cstdint>
#include <optional>

#include "zarn/src/el/anchor_spec.h"

namespace zarn {

struct AnchorRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

struct PlacedPoint {
  float x = 0.0f;
  float y = 0.0f;
};

constexpr float kAnchorMargin = 8.0f;

// Top-left corner of an element of size (w, h) placed against `anchor` in a W x H viewport.
// NaN sizes or viewport are a violated invariant; a gap that is not finite counts as the margin.
PlacedPoint anchored_place(const AnchorSpec& spec, AnchorRect anchor, float w, float h,
                           float viewport_w, float viewport_h);

// The x of a child under a right-to-left parent of width `parent_w`.
inline float anchor_mirror_x(float parent_w, float x, float w) { return parent_w - x - w; }

// Largest size along the side's axis that fits beside the anchor, or none when the element
// (size along that axis, already scaled by `scale`) fits before or after it. The limit is in the
// element's own units (divided by `scale`).
std::optional<float> anchor_constrain_limit(const AnchorSpec& spec, AnchorRect anchor, float size,
                                            float scale, float viewport_w, float viewport_h);

}  // namespace zarn
