#pragma once
// Clip and turn scopes: the clip that applies inside a turned (or re-opened) subtree and the
// transform from the subtree's upright coordinates to the window. Rects given as edges are
// (x0, y0, x1, y1) in window device pixels; a scope's bounds are (x, y, width, height).
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "zarn/src/el/visual.h"
#include "zarn/src/instance/instance.h"

namespace zarn {

// (x, y) → (a·x + b·y + tx, c·x + d·y + ty).
struct ScopeTransform {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool operator==(const ScopeTransform&) const = default;
};

// parent ∘ child: the child applies first.
ScopeTransform affine_compose(const ScopeTransform& parent, const ScopeTransform& child);
Point affine_apply(const ScopeTransform& t, Point p);
// The bounding box of the four mapped corners of `edges`.
Vec4 affine_rect_bounds(const ScopeTransform& t, const Vec4& edges);

struct ClipScope {
  Vec4 bounds;  // the scope element's rect (x, y, w, h)
  Vec4 clip = kUnboundedClip;  // edges; applies to everything inside
  ScopeTransform transform;
  Point pivot;
  float angle = 0;  // radians
};

// Larger x0 and y0, smaller x1 and y1; where an edge of `a` is NaN, b's edge is kept.
Vec4 clip_intersect(const Vec4& a, const Vec4& b);
bool is_unbounded(const Vec4& clip);

// Bounds, pivot and angle of the child; transform parent ∘ child; the child's clip mapped
// through the parent's transform and cut by the parent's clip (an unbounded child clip is the
// parent's clip).
ClipScope compose_paint_state(const ClipScope& parent, const ClipScope& child);

inline constexpr uint32_t kScopeKeep = 0;
inline constexpr uint32_t kScopeTurn = 1;

// Kind kScopeTurn appends the turn of `local` (its bounds, pivot and clip) by `angle` about its
// pivot, composed with the parent scope, and answers it with its 1-based index. Any other kind
// answers the parent scope (none for 0) unchanged.
std::pair<std::optional<ClipScope>, uint32_t> rotation_transform(std::vector<ClipScope>& scopes, uint32_t parent,
                                                                 uint32_t kind, const ClipScope& local,
                                                                 float angle);

// The parts of `a` outside `b` (top, bottom, left, right bands; empty ones left out); `a`
// whole when the two do not overlap.
std::vector<Vec4> rect_subtract(const Vec4& a, const Vec4& b);

}  // namespace zarn
