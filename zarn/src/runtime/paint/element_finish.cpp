// Finishing an element's records once its box and content are in the stream: they all take the
// element's final soft edges and the rounded clip of an enclosing rounded element, and the
// spring ids keep step with the records.
#include "zarn/src/runtime/paint/paint_walk.h"

#include <algorithm>
#include <cmath>

#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/record_parts.h"

namespace zarn {

void Walk::finish_records(const ElementPaint& ep) {
  const PaintNodeState& st = ep.st;
  const ClipSet& run = st.running_clip;
  const size_t end = stream.instances.size();
  const UVec4 fades = ep.first_record < end ? pack_clip_fade(run.fades, run.origin, run.clip) : UVec4{};
  for (size_t i = ep.first_record; i < end; ++i) {
    Instance& r = stream.instances[i];
    r.fade.x = fades.x;
    r.fade.y = fades.y;
    r.fade.z = fades.z;
    // Each record's corners are limited by its own clip rectangle.
    if (st.pending_rounded) r.fade.w = pack_clip_radii(r.clip, st.pending_rounded->radii);
  }
  const uint32_t spring = ep.index < in.spring_ids.size() ? in.spring_ids[ep.index] : 0;
  instance_stream_pad_spring_ids(stream, spring);
}

void Walk::hit_region(const ElementPaint& ep) {
  const ElementRecord& r = *ep.rec;
  if (r.hidden || !ep.visible || ep.effective <= 0.001f) return;
  // A modal element takes the presses that land on it, even with no handler of its own: a
  // dialog's backdrop swallows them. The title bar takes them to move the window.
  const bool reachable = has_press_handlers(r) || r.edit_state || r.role_name == "textbox" ||
                         record_focus(r).focusable != 0 || record_plain_selectable_text(r) ||
                         record_handlers(r).on_link ||
                         record_handlers(r).dismiss || record_handlers(r).on_hover_change ||
                         record_props(r).title_bar != 0 || record_handlers(r).drop_target;
  const bool help = record_props(r).tooltip.has_value();
  if (!reachable && !help) return;
  const Vec4 b = out.bounds[ep.index];
  const auto clipped = [&](float x0, float y0, float x1, float y1) {
    if (r.parent) {
      const Vec4& c = ep.st.running_clip.clip;
      x0 = std::max(x0, c.x / ds);
      y0 = std::max(y0, c.y / ds);
      x1 = std::min(x1, c.z / ds);
      y1 = std::min(y1, c.w / ds);
    }
    return HitRect{x0, y0, x1, y1};
  };
  // Help follows what is drawn, scaled by a press or not; it counts the hit entries from where
  // the element's own begin.
  const uint32_t hits_before = uint32_t(out.hit_regions.size());
  if (help) {
    const HitRect h = clipped(b.x, b.y, b.x + b.z, b.y + b.w);
    if (h.x1 > h.x0 && h.y1 > h.y0) out.help_regions.push_back({h, r.node_id, hits_before, std::nullopt});
  }
  if (!reachable) return;
  float x0 = b.x, y0 = b.y, x1 = b.x + b.z, y1 = b.y + b.w;
  // A press shrinks what is drawn, not what can be pressed: the target stays put under the pointer.
  if (std::fabs(ep.own_scale - 1.0f) > 1e-5f && ep.own_scale != 0.0f) {
    const float px = ep.pivot.x / ds, py = ep.pivot.y / ds, s = ep.own_scale;
    x0 = px + (x0 - px) / s;
    y0 = py + (y0 - py) / s;
    x1 = px + (x1 - px) / s;
    y1 = py + (y1 - py) / s;
  }
  out.hit_regions.push_back({r.node_id, clipped(x0, y0, x1, y1)});
}

}  // namespace zarn
