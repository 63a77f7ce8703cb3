/*
 * Composes clip scopes, each a transform with a clip rectangle, and offers the rectangle
 * arithmetic they need. Scopes live in one growing list and are named by position counted from 1,
 * with 0 for none. A stored scope is already composed with its ancestors, so a new turn is
 * combined with its direct parent only.
 */
#include "zarn/src/runtime/paint/clip_scope.h"

#include <cmath>
#include <limits>

#include "zarn-base/src/log.h"

namespace zarn {

// The result applies c first and then p; swapping them gives a different transform.
ScopeTransform affine_compose(const ScopeTransform& p, const ScopeTransform& c) {
  return {p.a * c.a + p.b * c.c,         p.a * c.b + p.b * c.d,         p.c * c.a + p.d * c.c,
          p.c * c.b + p.d * c.d,         p.a * c.tx + p.b * c.ty + p.tx, p.c * c.tx + p.d * c.ty + p.ty};
}

Point affine_apply(const ScopeTransform& t, Point p) { return {t.a * p.x + t.b * p.y + t.tx, t.c * p.x + t.d * p.y + t.ty}; }

Vec4 affine_rect_bounds(const ScopeTransform& t, const Vec4& e) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  Vec4 out{inf, inf, -inf, -inf};
  const Point corners[4] = {{e.x, e.y}, {e.z, e.y}, {e.z, e.w}, {e.x, e.w}};
  for (const Point& c : corners) {
    const Point m = affine_apply(t, c);
    if (m.x < out.x) out.x = m.x;
    if (m.y < out.y) out.y = m.y;
    if (m.x > out.z) out.z = m.x;
    if (m.y > out.w) out.w = m.y;
  }
  return out;
}

// Rectangles that do not overlap give an inverted one, such as 20 to 10 for 0 to 10 and 20 to 30,
// which callers must treat as empty.
Vec4 clip_intersect(const Vec4& a, const Vec4& b) {
  // fmax and fmin answer the other operand for a NaN one.
  return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmin(a.z, b.z), std::fmin(a.w, b.w)};
}

bool is_unbounded(const Vec4& clip) { return clip == kUnboundedClip; }

ClipScope compose_paint_state(const ClipScope& parent, const ClipScope& child) {
  ClipScope out = child;
  out.transform = affine_compose(parent.transform, child.transform);
  // The child's clip lies in the parent's space, so it is mapped by the parent's transform and not
  // the composed one. An unbounded clip skips the mapping and takes the parent's as it is.
  out.clip = is_unbounded(child.clip) ? parent.clip
                                      : clip_intersect(affine_rect_bounds(parent.transform, child.clip), parent.clip);
  return out;
}

std::pair<std::optional<ClipScope>, uint32_t> rotation_transform(std::vector<ClipScope>& scopes, uint32_t parent,
                                                                 uint32_t kind, const ClipScope& local,
                                                                 float angle) {
  if (parent > scopes.size()) fatal("a clip scope's parent lies past the scope list");
  // Other kinds add no scope and hand back the parent's state and number.
  if (kind != kScopeTurn) {
    if (parent == 0) return {std::nullopt, 0};
    return {scopes[parent - 1], parent};
  }
  ClipScope turn = local;
  const float c = std::cos(angle), s = std::sin(angle);
  const float px = local.pivot.x, py = local.pivot.y;
  // The translation keeps the pivot in place: a quarter turn about (10, 0) gives (10, -10), which
  // brings (10, 0) back to itself.
  turn.transform = {c, -s, s, c, px - c * px + s * py, py - s * px - c * py};
  turn.angle = angle;
  if (parent != 0) turn = compose_paint_state(scopes[parent - 1], turn);
  scopes.push_back(turn);
  return {turn, static_cast<uint32_t>(scopes.size())};
}

// Top and bottom bands take the full width, left and right only the rows between, so the parts
// never overlap. Taking 4, 4, 6, 6 from 0, 0, 10, 10 leaves four parts; an a wholly covered by b
// leaves none.
std::vector<Vec4> rect_subtract(const Vec4& a, const Vec4& b) {
  const bool overlap = a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w;
  if (!overlap) return {a};
  const float top = std::fmax(a.y, b.y), bottom = std::fmin(a.w, b.w);
  const Vec4 bands[4] = {{a.x, a.y, a.z, std::fmax(a.y, b.y)},
                         {a.x, std::fmin(a.w, b.w), a.z, a.w},
                         {a.x, top, std::fmax(a.x, b.x), bottom},
                         {std::fmin(a.z, b.z), top, a.z, bottom}};
  std::vector<Vec4> out;
  for (const Vec4& r : bands) {
    if (r.x < r.z && r.y < r.w) out.push_back(r);
  }
  return out;
}

}  // namespace zarn
