// The walk's scrolling steps: a sticky element pushed to stay at its viewport's edge, and a
// scroll viewport that shifts its children by its painted offset and clips them to its box.
#include <algorithm>
#include <array>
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

bool clips_content(const ElementRecord& r) {
  const Decoration* d = r.visual.decoration.get();
  return d && d->clip_content;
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
      // A row held at a height other than its laid-out one (a hold after a width change, content
      // that must not shrink) shows its animated height even at rest.
      const bool moving = scroll_spring_moving(a.position - a.target, a.velocity, 0.0f, precise ? 0 : 1) ||
                          std::fabs(a.position - laid) > 1e-4f;
      if (!moving && below == 0.0f) continue;
      if (growth_offset.empty()) {
        growth_offset.assign(in.elements.size(), 0.0f);
        growth_extent.assign(in.elements.size(), -1.0f);
      }
      growth_offset[*e] = below;
      if (moving) growth_extent[*e] = std::max(a.position, 0.0f);
      below += (moving ? std::max(a.position, 0.0f) : laid) - laid;
    }
    // Content sliding with its row is drawn off its laid-out place by what is left of the slide.
    for (const FollowRecord& f : state.follows) {
      const std::optional<uint32_t> e = f.content ? element_of_node(t, f.content) : std::nullopt;
      if (!e) continue;
      if (growth_offset.empty()) {
        growth_offset.assign(in.elements.size(), 0.0f);
        growth_extent.assign(in.elements.size(), -1.0f);
      }
      growth_offset[*e] += f.value;
    }
  }
}

StickySpan Walk::sticky_span_for_paint(uint32_t e, uint8_t edge) const {
  StickySpan span{{-kInf, kInf, -kInf, -kInf, kInf, kInf}, std::nullopt};
  const ElementRecord& rec = in.elements[e];
  if (!rec.parent) return span;
  span.viewport = sticky_viewport(in.elements, e, edge);
  if (!span.viewport) return span;
  // The viewport and the parent are painted already: they come first.
  const Vec4& vb = out.bounds[*span.viewport];
  StickyLimits& l = span.limits;
  l.view_top = vb.y;
  l.view_bottom = vb.y + vb.w;
  l.view_start = vb.x;
  const uint32_t parent = uint32_t(*rec.parent);
  if (parent != *span.viewport) {
    const Vec4& pb = out.bounds[parent];
    const float* pad = in.elements[parent].insets();
    l.box_top = pb.y + pad[1];
    l.box_bottom = pb.y + pb.w - pad[3];
    l.box_end = pb.x + pb.z - pad[2];
  }
  if (edge == kStickyStart) return span;
  // A clipping element between the parent and the viewport shows the element only inside it.
  std::optional<uint32_t> clipper;
  for (std::optional<uint64_t> a = rec.parent; a && *a != *span.viewport; a = in.elements[*a].parent) {
    if (!clips_content(in.elements[*a])) continue;
    const Vec4& cb = out.bounds[*a];
    l.view_top = std::max(l.view_top, cb.y);
    l.view_bottom = std::min(l.view_bottom, cb.y + cb.w);
    if (!clipper) clipper = uint32_t(*a);
  }
  // Frozen by an anchor: it keeps no top, and may go down to the clipping element's content end.
  if (in.scroll)
    for (const ScrollAnchor& h : in.scroll->holds.anchors) {
      if (!h.pinned_key || *h.pinned_key != rec.key_path) continue;
      const uint32_t k = clipper.value_or(parent);
      const ElementRecord& K = in.elements[k];
      const ElementRecord& P = in.elements[parent];
      const float kb = out.bounds[k].y + out.bounds[k].w;
      l.view_top = -kInf;
      l.box_bottom = kb - ((K.abs_rect[3] - K.insets()[3]) - (P.abs_rect[3] - P.insets()[3])) - K.insets()[3];
      break;
    }
  return span;
}

const motion::NodeOutput* Walk::scene_node_output(uint64_t node) const {
  auto ni = motion::scene_node_index(scene, motion::NodeId{node});
  if (!ni || scene.nodes[*ni].output.tag == motion::OutputTag::None) return nullptr;
  return &scene.nodes[*ni].output;
}

float Walk::push_out_factor(const ElementPaint& ep, const StickySetting& s, float top) const {
  const ElementRecord& rec = *ep.rec;
  for (uint32_t k = ep.index + 1; k < in.elements.size(); ++k) {
    const ElementRecord& next = in.elements[k];
    if (next.parent != rec.parent) continue;
    const ElProps* p = next.semantics.get();
    if (!p || !p->sticky || p->sticky->edge != kStickyTop) continue;
    const motion::NodeOutput* node = scene_node_output(next.node_id);
    if (!node) return 1.0f;
    // Both lie in the same parent, so they are scrolled alike; only the push tells them apart.
    const float shift = ep.st.shift.y - (growth_offset.empty() ? 0.0f : growth_offset[ep.index]);
    const float next_top = node->rect[1] + shift + (growth_offset.empty() ? 0.0f : growth_offset[k]);
    return std::clamp((next_top - top - s.push_gap) / std::max(s.push_distance, 0.001f), 0.0f, 1.0f);
  }
  return 1.0f;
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
  const StickySpan span = sticky_span_for_paint(ep.index, setting->edge);
  if (!span.viewport) return;
  const motion::NodeOutput& o = ep.node;
  const float y = o.rect[1] + ep.st.shift.y;
  const float d = sticky_push(*setting, span.limits, o.rect[0] + ep.st.shift.x, y, o.rect[2], o.rect[3]);
  if (setting->edge == kStickyTop && setting->fade_when_pushed) ep.st.push_out = push_out_factor(ep, *setting, y + d);
  // A stuck header is not cut by the cut its parent made for the rows under it.
  for (const auto& [parent, before] : saved_clip_tops)
    if (parent == *rec.parent) ep.st.running_clip.clip.y = before.clip.y;
  if (d != 0.0f) {
    out.sticky[ep.index] = d;
    if (setting->edge == kStickyStart) {
      ep.st.shift.x += d;
      ep.st.origin.x += d;
    } else {
      ep.st.shift.y += d;
      ep.st.origin.y += d;
    }
  }
  // At the edge it sticks to, it fades as what surrounds the viewport does, not by the
  // viewport's own scroll fade.
  const ElProps* vp = in.elements[*span.viewport].semantics.get();
  if (!vp || !vp->scroll_fade || !(vp->scroll_fade->start.width > 0.0f)) return;
  const int i = setting->edge == kStickyStart ? 0 : setting->edge == kStickyTop ? 1 : 3;
  const auto [ev, ev_at] = edge_value_inherited(ep, *span.viewport, i, false);
  ep.st.element_clip.fades[i] = ev;
  rect_edge(ep.st.element_clip.origin, i) = ev_at;
  const auto [rv, rv_at] = edge_value_inherited(ep, *span.viewport, i, true);
  ep.st.running_clip.fades[i] = rv;
  rect_edge(ep.st.running_clip.origin, i) = rv_at;
}

std::pair<float, float> Walk::edge_value_inherited(const ElementPaint& ep, uint32_t stop, int i, bool running) const {
  if (running && ep.st.running_clip.fades[i] == 0.0f) return {0.0f, rect_edge(kUnboundedClip, i)};
  // Start from what the viewport itself inherited.
  const std::optional<uint64_t> above = in.elements[stop].parent;
  const PaintNodeState base = above ? out.states[*above] : paint_root_state(in.window_scroll);
  const ClipSet& from = running ? base.running_clip : base.element_clip;
  float v = from.fades[i];
  float p = rect_edge(from.origin, i);
  // Then every element below the viewport down to this one that fades that edge itself.
  std::vector<uint32_t> chain;
  for (std::optional<uint64_t> a = ep.index; a && *a != stop; a = in.elements[*a].parent) chain.push_back(uint32_t(*a));
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const bool self = *it == ep.index;
    const motion::NodeOutput* node = self ? &ep.node : scene_node_output(in.elements[*it].node_id);
    if (!node) continue;
    const float own = node->feather[i] * ds;
    if (own == 0.0f) continue;
    Vec4 box;
    if (self) {
      const float x = node->rect[0] + ep.st.shift.x, y = node->rect[1] + ep.st.shift.y;
      box = {x * ds, y * ds, (x + node->rect[2]) * ds, (y + node->rect[3]) * ds};
    } else {
      const Vec4& b = out.bounds[*it];
      box = {b.x * ds, b.y * ds, (b.x + b.z) * ds, (b.y + b.w) * ds};
    }
    const float at = rect_edge(box, i);
    const float in_by = i < 2 ? at - p : p - at;
    if (std::fabs(own) >= std::fabs(v) || in_by >= std::fabs(v)) {
      v = own;
      p = at;
    }
  }
  return {v, p};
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
  // How far the content lies beyond each edge (left, top, right, bottom); none: not scrolled there.
  std::array<std::optional<double>, 4> beyond;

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
    const double from_start = at + double(s.offset_motion.axis.position);
    beyond[1] = from_start;
    beyond[3] = followed ? 0.0 : s.max_offset - from_start;
  }
  if (scroll_axes_of(rec) != 0) {
    const float x = float(s.x_reversed ? -s.x_offset : s.x_offset);
    const float painted = round_half_away(x * 64.0f * ds) / (64.0f * ds);
    s.x_offset_painted = painted;
    st.shift.x -= painted;
    st.origin.x -= painted;
    beyond[0] = s.x_offset;
    beyond[2] = s.x_max_offset - s.x_offset;
    if (s.x_reversed) std::swap(beyond[0], beyond[2]);
  }
  if (const ElProps* props = rec.semantics.get(); props && props->scroll_fade)
    viewport_fades(ep, *props->scroll_fade, beyond);
}

void Walk::viewport_fades(ElementPaint& ep, const ScrollFadeSetting& fs, const std::array<std::optional<double>, 4>& beyond) {
  for (int i = 0; i < 4; ++i) {
    if (!beyond[i]) continue;
    const ScrollEdgeFade& f = i < 2 || !fs.end ? fs.start : *fs.end;
    const EdgeFade fade = edge_fade(f.spec, f.width * ep.acc * ds, *beyond[i], f.rate);
    if (fade.width == 0.0f) continue;
    // The ramp starts the fraction `offset` of the widened fade outside the box edge.
    const float out_by = fade.offset * std::fabs(fade.width);
    const float at = i < 2 ? rect_edge(ep.rect, i) - out_by : rect_edge(ep.rect, i) + out_by;
    clip_fade_merge(ep.st.running_clip, i, fade.width, at);
    clip_fade_merge(ep.children_clip, i, fade.width, at);
  }
}

void Walk::sticky_header_fade(ElementPaint& ep) {
  const uint32_t c = ep.index + 1;
  if (!any_sticky || !in.scroll || !in.scroll_tables || c >= in.elements.size()) return;
  const ElementRecord& child = in.elements[c];
  if (child.parent != std::optional<uint64_t>(ep.index)) return;
  const std::optional<StickySetting> setting = scroll_config_of(in.scroll->holds, *in.scroll_tables, c);
  if (!setting || setting->edge != kStickyTop) return;
  const StickySpan span = sticky_span_for_paint(c, kStickyTop);
  if (!span.viewport) return;
  const ElProps* vp = in.elements[*span.viewport].semantics.get();
  const ScrollFadeSetting* fs = vp ? vp->scroll_fade.get() : nullptr;
  if (!fs || !fs->sticky_header || !(fs->start.width > 0.0f)) return;
  const motion::NodeOutput* node = scene_node_output(child.node_id);
  if (!node) return;
  // Where the header will be painted: its resting place in this element, pushed to the edge.
  const float y = node->rect[1] + ep.st.shift.y + (growth_offset.empty() ? 0.0f : growth_offset[c]);
  const float h = !growth_extent.empty() && growth_extent[c] >= 0.0f ? growth_extent[c] : node->rect[3];
  const StickyLimits& l = span.limits;
  float d = std::max(std::min(l.view_top + setting->inset - y, l.box_bottom - (y + h)), 0.0f);
  if (std::isinf(d)) d = 0.0f;
  if (!(d > 0.0f) || h > l.box_bottom + ep.rec->insets()[3] - (l.view_top + setting->inset)) return;
  const EdgeFade f = edge_fade(fs->start.spec, fs->start.width * ep.child_scale * ds, d, fs->start.rate);
  if (f.width == 0.0f) return;
  const float b = (ep.child_to.y + (y + d + h - ep.child_from.y) * ep.child_scale) * ds;
  // The header itself keeps the top it had; what scrolls under it is cut and faded at its bottom.
  saved_clip_tops.push_back({ep.index, ep.st.running_clip});
  ClipSet& run = ep.st.running_clip;
  run.clip.y = std::max(run.clip.y, b);
  run.fades[1] = f.width;
  run.origin.y = b - f.offset * std::fabs(f.width);
}

}  // namespace zarn
