// The one ring an element may draw around its box, after the box and before its content: the
// keyboard focus ring where focus shows as one, else the ring its focus style declares while it
// shows focus, else the element's own outline.
#include <cmath>
#include <optional>

#include "zarn/src/runtime/input/focus_paint.h"
#include "zarn/src/runtime/paint/box_paint.h"
#include "zarn/src/runtime/paint/paint_walk.h"
#include "zarn/src/runtime/paint/premultiply.h"

namespace zarn {

namespace {

// The default ring: 3 px flush against the box, in the theme's accent.
constexpr Color kRingLight{0.0f, 0.3564f, 0.9823f, 1.0f};
constexpr Color kRingDark{0.2195f, 0.5271f, 1.0f, 1.0f};
constexpr float kRingWidth = 3.0f;

float grown_radius(float r, float grow) { return r == 0.0f ? 0.0f : std::copysign(std::fabs(r) + grow, r); }

}  // namespace

void Walk::paint_ring(const ElementPaint& ep) {
  const ElementRecord& rec = *ep.rec;
  std::optional<Outline> ring;
  Color color;
  if (ep.index < in.focus_marks.size() && (in.focus_marks[ep.index] & kFocusMarkRing)) {
    ring = Outline{in.dark ? kRingDark : kRingLight, kRingWidth, 0.0f};
    color = ring->color;
  } else if (const Decoration* deco = rec.visual.decoration.get();
             deco && deco->focus_ring && ep.index < in.focus_marks.size() &&
             (in.focus_marks[ep.index] & kFocusMarkOwnRing)) {
    ring = *deco->focus_ring;
    color = ring->color;
  } else if (const Decoration* deco = rec.visual.decoration.get(); deco && deco->motion.outline) {
    ring = *deco->motion.outline;
    color = colour(ep, motion::PropId::OutlineColor, ring->color);
  }
  if (!ring || !(ring->width > 0.0f) || !(color.a > 0.0f)) return;
  const float bw = snap_border_width(ring->width, ds) * ep.acc;
  const float grow = snap_border_width(ring->offset, ds) * ep.acc + bw;
  Instance r;
  r.rect = {ep.rect.x - grow, ep.rect.y - grow, ep.width + 2 * grow, ep.height + 2 * grow};
  r.radii = {grown_radius(ep.radii[0], grow), grown_radius(ep.radii[1], grow), grown_radius(ep.radii[2], grow),
             grown_radius(ep.radii[3], grow)};
  r.border = premultiply_color(color, in.linear_blend, ep.paint_opacity);
  r.params = {bw, 0.0f, 0.0f, 1.0f};
  const ClipSet& c = ep.st.running_clip;
  r.clip = c.clip;
  r.fade = pack_clip_fade(c.fades, c.origin, c.clip);
  instance_stream_push(stream, r);
}

}  // namespace zarn
