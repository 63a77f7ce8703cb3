/*
 * Writes the scope-begin and backdrop-blur records of the instance stream, and decides from
 * rectangles and corner radii whether a clip's rounding matters to the content under it.
 * Rectangles arrive as edges (left, top, right, bottom), while a record's rect holds x, y, width
 * and height. A negative radius marks a continuous corner; the corner tests take its reach from
 * corner_extent, so the sign has to survive every step.
 */
#include "zarn/src/runtime/paint/layer_scopes.h"

#include <algorithm>
#include <cmath>

namespace zarn {

namespace {

// A continuous corner's curve leaves each edge this many radii from the corner.
constexpr float kContinuousReach = 1.52866483f;

bool inside(const Vec4& r, const Vec4& c) { return r.x >= c.x && r.y >= c.y && r.z <= c.z && r.w <= c.w; }

}  // namespace

float corner_extent(float r) { return r < 0.0f ? -r * kContinuousReach : r; }

Instance scope_begin(const Vec4& e, float opacity, const ClipSet& clip) {
  Instance b;
  b.rect = {e.x, e.y, e.z - e.x, e.w - e.y};
  b.fill = {0.0f, 0.0f, 0.0f, opacity};
  b.params.y = 8.0f;
  b.clip = clip.clip;
  b.fade = pack_clip_fade(clip.fades, clip.origin, clip.clip);
  return b;
}

float push_backdrop_blur(InstanceStream& stream, const Vec4& box, const CornerRadii& radii, bool continuous,
                         const ClipSet& running, const std::optional<RoundedClip>& pending, float blur, float ds,
                         float opacity) {
  Instance r;
  r.rect = {box.x, box.y, box.z - box.x, box.w - box.y};
  const float sign = continuous ? -1.0f : 1.0f;
  r.radii = {radii[0] * sign, radii[1] * sign, radii[2] * sign, radii[3] * sign};
  r.fill = {0.0f, 0.0f, 0.0f, std::min(opacity, 1.0f)};
  r.params = {blur * ds, 13.0f, 0.0f, ds};
  // A record has a single clip rectangle, so the pending rounded clip replaces the running one
  // only when it lies wholly inside it; otherwise the running clip stands, without rounding.
  const bool rounded = pending && inside(pending->rect, running.clip);
  r.clip = rounded ? pending->rect : running.clip;
  r.fade = pack_clip_fade(running.fades, running.origin, r.clip);
  // Overwrites the w that pack_clip_fade has just set, so it has to come after it.
  if (rounded) r.fade.w = pack_clip_radii(pending->rect, pending->radii);
  instance_stream_push(stream, r);

  float largest = 0.0f;
  for (float v : radii) largest = std::max(largest, v);
  // A 100 by 40 box with a largest radius of 30 gives 20; a box of negative size gives 0.
  largest = std::min(largest, std::fmax(std::fmin(r.rect.z, r.rect.w) * 0.5f, 0.0f));
  return largest * sign;
}

std::optional<uint32_t> rect_enters_rounded_corner(std::span<const CornerProbe> corners, const Vec4& q) {
  for (uint32_t i = 0; i < corners.size(); ++i) {
    const CornerProbe& k = corners[i];
    // Offsets run from the corner into the box: with the right corner at x = 100 and sign_x -1, x
    // = 97 becomes 3.
    const float a = (q.x - k.corner.x) * k.sign_x, b = (q.y - k.corner.y) * k.sign_y;
    const float c = (q.z - k.corner.x) * k.sign_x, d = (q.w - k.corner.y) * k.sign_y;
    const float r = k.radius;
    const float e = corner_extent(r);
    const float pts[4][2] = {{a, b}, {c, b}, {c, d}, {a, d}};
    for (const auto& p : pts) {
      // With radius 10, (3, 3) is 9.9 from the curve's centre, over 9, and counts as entering; (4,
      // 4) at 8.5 does not.
      const bool in_square = p[0] < e && p[1] < e;
      if (!in_square) continue;
      // A round corner is entered only past its curve; a continuous one anywhere in its square.
      if (r > 0.0f ? std::hypot(r - p[0], r - p[1]) > r - 1.0f : r < 0.0f) return i;
    }
  }
  return std::nullopt;
}

bool content_keeps_clear(const RoundedClip& rc, const std::optional<Vec4>& bounds) {
  if (!bounds) return false;
  const Vec4& b = *bounds;
  if (!(b.x < b.z && b.y < b.w)) return true;
  // Needed before the corner test, which looks only at the four vertices: in a box inside the
  // clip, the vertex nearest a corner reaches deepest into it.
  if (!inside(b, rc.rect)) return false;
  const Vec4& r = rc.rect;
  const CornerProbe corners[4] = {{{r.x, r.y}, 1, 1, rc.radii[0]},
                                  {{r.z, r.y}, -1, 1, rc.radii[1]},
                                  {{r.z, r.w}, -1, -1, rc.radii[2]},
                                  {{r.x, r.w}, 1, -1, rc.radii[3]}};
  return !rect_enters_rounded_corner(corners, b).has_value();
}

void scope_widen(Instance& begin, const Vec4& reach) {
  const float x0 = std::min(begin.rect.x, reach.x), y0 = std::min(begin.rect.y, reach.y);
  // The record's size is turned into edges for the union and back below, so the rect can grow but
  // not shrink.
  const float x1 = std::max(begin.rect.x + begin.rect.z, reach.z), y1 = std::max(begin.rect.y + begin.rect.w, reach.w);
  begin.rect = {x0, y0, x1 - x0, y1 - y0};
}

bool simplify_rounded_clip(const RoundedClip& rc, Vec4& running) {
  const Vec4 v = clip_intersect(running, rc.rect);
  const Vec4& r = rc.rect;
  const float tl = corner_extent(rc.radii[0]), tr = corner_extent(rc.radii[1]);
  const float br = corner_extent(rc.radii[2]), bl = corner_extent(rc.radii[3]);
  const bool empty = !(v.x < v.z && v.y < v.w);
  // One clear axis is enough, since touching a corner takes both: in a 100 by 40 clip with radii
  // 10, x from 10 to 90 is clear at full height.
  const bool clear_x = v.x >= r.x + std::max(tl, bl) && v.z <= r.z - std::max(tr, br);
  const bool clear_y = v.y >= r.y + std::max(tl, tr) && v.w <= r.w - std::max(bl, br);
  if (!empty && !clear_x && !clear_y) return false;
  running = v;
  return true;
}

// Scaling comes before the cap: radius 30 at scale 2 in a 100 by 80 rect is 60, cut to 40, stored
// as -40 if continuous.
CornerRadii clip_radii_of(const CornerRadii& radii, float scale, const Vec4& rect, bool continuous) {
  const float half = std::fmin(rect.z - rect.x, rect.w - rect.y) * 0.5f;
  CornerRadii out;
  for (int i = 0; i < 4; ++i) {
    // A NaN radius counts as half the shorter side.
    float r = std::isnan(radii[i]) ? half : std::max(radii[i], 0.0f) * scale;
    if (!std::isnan(half)) r = std::min(r, half);
    out[i] = continuous ? -r : r;
  }
  return out;
}

}  // namespace zarn
