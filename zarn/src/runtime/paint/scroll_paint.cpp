// The walk's scrolling steps: a sticky element pushed to stay at its viewport's edge, and a
// scroll viewport that shifts its children by its painted offset and clips them to its box.
#include <algorithm>
#include <cmath>
#include <limits>

#include "zarn-base/src/number_text.h"
#include "zarn/src/runtime/elements/snapshot.h"
#include "zarn/src/runtime/paint/paint_walk.h"
#include "zarn/src/runtime/scroll/holds.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"
#include "zarn/src/runtime/scroll/viewport_paint.h"

namespace zarn {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The nearest ancestor that scrolls along the sticky edge's axis.
std::optional<uint32_t> sticky_viewport(std::span<const ElementRecord> el, uint32_t e, uint8_t edge) {
  for (std::optional<uint64_t> p = el[e].parent; p; p = el[*p].parent) {
    const ElementRecord& a = el[*p];
    if (edge == kStickyStart ? is_horizontal_viewport(a) : is_vertical_viewport(a)) return uint32_t(*p);
  }
  return std::nullopt;
}

const ScrollState* state_of(const PaintInputs& in, const ElementRecord& r) {
  if (!in.scroll) return nullptr;
  auto it = in.scroll->states.find(r.node_id);
  return it == in.scroll->states.end() ? nullptr : &it->second;
}

}  // namespace

void Walk::growth_rows() {
  growth_offset.clear();
  growth_extent.clear();
  if (!in.scroll || !in.scroll_tables || in.scroll->stacks.empty()) return;
  const ScrollTables& t = *in.scroll_tables;
  for (const auto& [stack, state] : in.scroll->stacks) {
    if (!element_of_node(t, stack)) continue;
    float below = 0;  // what the rows above have grown beyond their laid-out heights
    for (uint64_t row : state.children) {
      auto h = in.scroll->row_heights.find(row);
      const std::optional<uint32_t> e = element_of_node(t, row);
      if (h == in.scroll->row_heights.end() || !e) continue;
      const MotionAxis& a = h->second;
      const ElementRecord& r = in.elements[*e];
      const float laid = r.abs_rect[3] - r.abs_rect[1];
      const bool precise = a.min_duration > 0.0f;
      const bool moving = scroll_spring_moving(a.position - a.target, a.velocity, 0.0f, precise ? 0 : 1);
      if (!moving && below == 0.0f) continue;
      if (growth_offset.empty()) {
        growth_offset.assign(in.elements.size(), 0.0f);
        growth_extent.assign(in.elements.size(), -1.0f);
      }
      growth_offset[*e] = below;
      if (moving) growth_extent[*e] = std::max(a.position, 0.0f);
      below += (moving ? std::max(a.position, 0.0f) : laid) - laid;
    }
  }
}

void Walk::sticky_placement(ElementPaint& ep) {
  // A row follows the rows above it as their heights animate; its content comes along.
  if (!growth_offset.empty()) ep.st.shift.y += growth_offset[ep.index];
  const ElementRecord& rec = *ep.rec;
  if (!rec.parent || !in.scroll_tables) return;
  const ElProps* props = rec.semantics.get();
  if (!props || !props->sticky || props->sticky->edge == kStickyNone) return;
  std::optional<StickySetting> setting = in.scroll ? scroll_config_of(in.scroll->holds, *in.scroll_tables, ep.index)
                                                   : props->sticky;
  if (!setting || setting->edge == kStickyNone) return;
  const std::optional<uint32_t> v = sticky_viewport(in.elements, ep.index, setting->edge);
  if (!v) return;
  // The viewport and the parent are painted already: they come first.
  const Vec4& vb = out.bounds[*v];
  StickyLimits l{vb.y, vb.y + vb.w, vb.x, -kInf, kInf, kInf};
  const uint32_t parent = uint32_t(*rec.parent);
  if (parent != *v) {
    const Vec4& pb = out.bounds[parent];
    const float* pad = in.elements[parent].insets;
    l.box_top = pb.y + pad[1];
    l.box_bottom = pb.y + pb.w - pad[3];
    l.box_end = pb.x + pb.z - pad[2];
  }
  const motion::NodeOutput& o = ep.node;
  const float d = sticky_push(*setting, l, o.rect[0] + ep.st.shift.x, o.rect[1] + ep.st.shift.y, o.rect[2], o.rect[3]);
  if (d == 0.0f) return;
  out.sticky[ep.index] = d;
  if (setting->edge == kStickyStart) {
    ep.st.shift.x += d;
    ep.st.origin.x += d;
  } else {
    ep.st.shift.y += d;
    ep.st.origin.y += d;
  }
}

void Walk::scroll_viewport(ElementPaint& ep) {
  const ElementRecord& rec = *ep.rec;
  // A row whose height still moves shows its content down to that height only.
  if (!growth_extent.empty() && growth_extent[ep.index] >= 0.0f) {
    const float bottom = ep.rect.y + growth_extent[ep.index] * ep.acc * ds;
    ep.st.running_clip.clip.w = std::min(ep.st.running_clip.clip.w, bottom);
    ep.children_clip.clip.w = std::min(ep.children_clip.clip.w, bottom);
  }
  if (!is_scroll_viewport(rec)) return;
  const ScrollState* found = state_of(in, rec);
  if (!found) return;
  ScrollState& s = const_cast<ScrollState&>(*found);
  PaintNodeState& st = ep.st;

  // Everything inside is seen through the viewport's box.
  st.running_clip.clip = clip_intersect(st.running_clip.clip, ep.rect);
  ep.children_clip.clip = clip_intersect(ep.children_clip.clip, ep.rect);

  if (scroll_axes_of(rec) != 1) {
    // The bottom edge the viewport is placed at, as its motion moves it.
    const float bottom = ep.node.rect[1] + ep.node.rect[3];
    std::optional<double> followed;
    if (in.scroll_tables) followed = bottom_paint_state(*in.scroll, *in.scroll_tables, ep.index, bottom);
    const double at = followed.value_or(s.offset);
    const float p = float(at) + s.offset_motion.axis.position;
    const float painted = painted_scroll_offset(s.paint_memo, p, s.offset, scroll_pinned(s), ds);
    st.shift.y -= painted;
    st.origin.y -= painted;
    s.painted_at_bottom = in.scroll_tables && painted_at_end(*in.scroll, *in.scroll_tables, ep.index, bottom, at);
  }
  if (scroll_axes_of(rec) != 0) {
    const float x = float(s.x_reversed ? -s.x_offset : s.x_offset);
    const float painted = round_half_away(x * 64.0f * ds) / (64.0f * ds);
    s.x_offset_painted = painted;
    st.shift.x -= painted;
    st.origin.x -= painted;
  }
}

}  // namespace zarn
