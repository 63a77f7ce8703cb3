// The walk's steps for an element's own paint state: where its box lands on the window after
// travel, scaling and snapping, how transparent it is, whether it turns, and what clips it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "zarn-base/src/log.h"
#include "zarn/src/runtime/paint/grid_round.h"
#include "zarn/src/runtime/paint/paint_state.h"
#include "zarn-base/src/number_text.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/resolve.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn-motion/src/store/tracks.h"
#include "zarn/src/el/flags.h"
#include "zarn/src/runtime/anchor/assign_rects.h"
#include "zarn/src/runtime/elements/unseen_fields.h"
#include "zarn/src/runtime/paint/paint_walk.h"

namespace zarn {

namespace {

constexpr float kScaleTolerance = 1e-5f;
constexpr double kRecentScale = 0.1;  // seconds a changed scale counts as changing
constexpr float kLoopWakeOpacity = 1.0f / 255.0f;  // fainter loops wake nothing


// Both rects are edges. The comparisons are strict, so rects that merely touch do not count, and a
// NaN edge gives false.
[[gnu::always_inline]] inline bool reaches_into(const Vec4& r, const Vec4& area) { return r.x < area.z && r.z > area.x && r.y < area.w && r.w > area.y; }

float device(float v, float ds) { return grid_round(v * 64.0f * ds) / 64.0f; }

Vec4 quantised(const Vec4& r, float ds) { return {device(r.x, ds), device(r.y, ds), device(r.z, ds), device(r.w, ds)}; }

SnapEdges snap_edges(const Vec4& r) { return {r.x, r.y, r.z, r.w}; }
Vec4 from_snap(const SnapEdges& e) { return {e[0], e[1], e[2], e[3]}; }

// Scales about `from` and puts that point at `to`; with the two equal it is plain scaling about a
// point. A point 10 right of `from` at scale 0.5 lands 5 right of `to`.
Point map_point(Point p, Point from, Point to, float scale) {
  return {to.x + (p.x - from.x) * scale, to.y + (p.y - from.y) * scale};
}

// The laid-out size on the device grid decides a painted size that lies within 1/32 px of it.
float grid_size(float laid, float ds) { return grid_round(laid * 64.0f * ds) / (64.0f * ds); }

// Moves the right and bottom edges alone, so the position stays. The tolerance is in device
// pixels, while the rect and sizes are logical.
void correct_size_to(Vec4& r, float qw, float qh, float ds) {
  if (std::fabs((r.z - r.x) - qw) * ds < 1.0f / 32.0f) r.z = r.x + qw;
  if (std::fabs((r.w - r.y) - qh) * ds < 1.0f / 32.0f) r.w = r.y + qh;
}

void correct_size(Vec4& r, float laid_w, float laid_h, float ds) {
  correct_size_to(r, grid_size(laid_w, ds), grid_size(laid_h, ds), ds);
}

// The entry of `seen` for the bits of `a` and `b`, made by `make` on a miss.
template <class Make>
const std::array<float, 4>& grid_seen(std::array<Walk::GridSeen, 2>& seen, uint8_t& next, float a, float b, Make make) {
  // Keyed by bits, not by value: 0 and -0 are separate entries, and a NaN finds itself again.
  const uint64_t key = uint64_t(std::bit_cast<uint32_t>(a)) << 32 | std::bit_cast<uint32_t>(b);
  for (const Walk::GridSeen& s : seen)
    if (s.known && s.key == key) return s.grid;
  // The two slots are overwritten in turn, so a returned reference holds until a later miss reuses
  // its slot.
  Walk::GridSeen& s = seen[next];
  next ^= 1;
  s = {key, make(), true};
  return s.grid;
}

// True when any bit is set, so a negative zero counts as well, which a comparison with 0.0f would
// miss.
bool any_bits(const std::array<float, 4>& a, const std::array<float, 4>& b) {
  // Two values' bits a word: four loads instead of eight.
  auto word = [](const float* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  return (word(a.data()) | word(a.data() + 2) | word(b.data()) | word(b.data() + 2)) != 0;
}

}  // namespace

// The shift that still separates a travelling node from its resting position. With start 100,
// position 300 and progress 0.25 it is 0.75 · (100 − 300) = −150, so the node shows at 150. Each
// axis has its own progress. The first entry of the node in state 1 is used and updated in place.
Point travel_offset(std::span<TravelEntry> entries, const motion::MotionScene& scene, double now, uint64_t node,
                    Point position) {
  TravelEntry* entry = nullptr;
  for (TravelEntry& t : entries) {
    if (t.node == node && t.state == 1) {
      entry = &t;
      break;
    }
  }
  if (!entry) return {};
  // A second paint at the same frame time leaves the velocity alone, as the elapsed time would be
  // a zero divisor.
  if (now > entry->time) {
    const float dt = static_cast<float>(now - entry->time);
    entry->velocity = {(position.x - entry->last.x) / dt, (position.y - entry->last.y) / dt};
  }
  entry->last = position;
  entry->time = now;
  // Read after the entry is updated, so position and velocity are tracked even while there is no
  // progress value and the offset is zero.
  auto p = motion::prop_value_vec2(scene, motion::NodeId{node}, motion::PropId::Travel);
  if (!p) return {};
  return {(1.0f - p->x) * (entry->start.x - position.x), (1.0f - p->y) * (entry->start.y - position.y)};
}

std::optional<float> Walk::value(const ElementPaint& ep, motion::PropId p) const {
  if (!has_track(ep, p)) return std::nullopt;
  return motion::store_value_f32(scene, motion::NodeId{ep.rec->node_id}, p);
}

Color Walk::colour(const ElementPaint& ep, motion::PropId p, Color fallback) const {
  if (!has_track(ep, p)) return fallback;
  return motion::prop_animated_or_color(scene, motion::NodeId{ep.rec->node_id}, p, fallback);
}

bool Walk::live(const ElementPaint& ep, motion::PropId p) const {
  return has_track(ep, p) && motion::store_track_live(scene, motion::NodeId{ep.rec->node_id}, p);
}

// Sets up the element's state from its parent's. False means the scene has no node or no output
// for it, and nothing has been set in `ep` by then.
bool Walk::start_element(ElementPaint& ep, uint32_t position) {
  const uint32_t e = element_at(position);
  const ElementRecord& rec = in.elements[e];
  auto ni = motion::scene_node_index(scene, motion::NodeId{rec.node_id});
  if (!ni || scene.nodes[*ni].output.tag == motion::OutputTag::None) return false;
  ep.index = e;
  ep.rec = &rec;
  ep.node = scene.nodes[*ni].output;
  // The tracked properties are gathered once per element, ahead of the steps that ask for them
  // through value, colour and live. Numbers beyond the set's size are left out.
  motion::store_for_node_tracks(scene.store, motion::NodeId{rec.node_id}, [&](uint32_t t) {
    const uint16_t p = motion::raw(scene.store.records[t].prop);
    if (p < ep.tracks.size()) ep.tracks.set(p);
  });
  if (rec.parent) {
    // The parent's finished state is copied from out.states, so a parent that comes later would
    // supply a state not yet written this frame.
    if (*rec.parent >= e) fatal("element " + std::to_string(e) + " comes before its parent");
    ep.st = out.states[*rec.parent];
    // The first child carries the sticky push-out of its parent.
    if (ep.st.push_out < 1.0f && *rec.parent + 1 == e) {
      ep.st.opacity1 *= ep.st.push_out;
      ep.st.opacity2 *= ep.st.push_out;
    }
    // Back to 1 for the first child and its siblings alike, so the push-out is not applied again
    // further down the tree.
    ep.st.push_out = 1.0f;
  } else {
    ep.st = paint_root_state(in.window_scroll);
  }
  const uint32_t n = static_cast<uint32_t>(in.elements.size());
  // The walk goes down before it goes on, so a first child, if there is one, is the very next
  // element.
  ep.has_children = position + 1 < n && in.elements[element_at(position + 1)].parent == e;
  ep.in_flight = in_flights(rec.node_id);
  // Any state but 0 counts as travelling here, while travel_offset moves entries in state 1 alone.
  for (const TravelEntry& t : in.travel) ep.travelling = ep.travelling || (t.node == rec.node_id && t.state != 0);
  ep.continuous = rec.tail_flags & kTailContinuousCorners;
  return true;
}

// Puts an anchored element beside its anchor by choosing the shift, scale and fixed point that
// geometry applies later. Without an anchor key or a matching element the inherited state stays as
// it is.
void Walk::anchored_placement(ElementPaint& ep) {
  const ElementRecord& rec = *ep.rec;
  const ElProps* props = rec.semantics.get();
  if (!props || !props->anchor || !props->anchor->anchor_key) return;
  const AnchorSpec& spec = *props->anchor;
  const std::optional<uint32_t> anchor = anchor_element_of(in.elements, ep.index, spec);
  if (!anchor) return;
  PaintNodeState& st = ep.st;
  // The anchor is painted already: it comes first. It is shown at its ancestors' scale.
  const float s = std::max(st.scale, 0.001f);
  // Bounds count as this frame's once the anchor has been visited; without them, or when they are
  // all zero, the laid-out rect stands in.
  const Vec4 b = visited(*anchor, ep.index) ? out.bounds[*anchor] : Vec4{};
  const ElementRecord& ar = in.elements[*anchor];
  const AnchorRect a = b != Vec4{} ? AnchorRect{b.x, b.y, b.x + b.z, b.y + b.w}
                                   : AnchorRect{ar.abs_rect[0], ar.abs_rect[1], ar.abs_rect[2], ar.abs_rect[3]};
  AnchorSpec scaled = spec;
  // Placement happens in window space, so the gap and the size are scaled first: a gap of 8 at
  // scale 0.5 is 4.
  scaled.gap = spec.gap * s;
  const float w = rec.rect[2] * s, h = rec.rect[3] * s;
  const PlacedPoint p = anchored_place(scaled, a, w, h, in.viewport_w, in.viewport_h);

  // The point the element grows from: its edge toward the anchor, along the alignment.
  const float cx = p.x + w * 0.5f, cy = p.y + h * 0.5f;
  const float ax = (a.left + a.right) * 0.5f, ay = (a.top + a.bottom) * 0.5f;
  auto along = [&](float start, float size) {
    return spec.align == AnchorAlign::kStart ? start : spec.align == AnchorAlign::kCenter ? start + size * 0.5f
                                                                                          : start + size;
  };
  Point pivot;
  // For the first two sides the pivot lies on the top or bottom edge, whichever faces the anchor;
  // for the others it is the left or right edge. An element below its anchor grows from its top.
  if (static_cast<uint8_t>(spec.side) < 2) {
    pivot = {along(p.x, w), cy > ay ? p.y : p.y + h};
  } else {
    pivot = {cx > ax ? p.x : p.x + w, along(p.y, h)};
  }
  Point origin{ep.node.rect[0], ep.node.rect[1]};
  if (auto snapped = motion::scene_snapped_clip(scene, motion::NodeId{rec.node_id})) origin = {(*snapped)[0], (*snapped)[1]};
  if (s == 1.0f) {
    st.shift = {p.x - origin.x, p.y - origin.y};
    return;
  }
  // Solves pivot + (origin + shift − pivot) · s = p for the shift, so the later scaling about the
  // pivot lands on p. With s 0.5, pivot 100, p 80 and origin 0 the shift is 60, and 100 + (60 −
  // 100) · 0.5 is 80 again.
  st.shift = {(p.x - pivot.x) / s + pivot.x - origin.x, (p.y - pivot.y) / s + pivot.y - origin.y};
  if (ar.parent) {
    const uint32_t ap = uint32_t(*ar.parent);
    // Takes on the motion of the anchor's parent when that is stronger, so the element counts as
    // moving along with its anchor.
    st.motion_state = std::max(st.motion_state, visited(ap, ep.index) ? out.states[ap].motion_state : root_state.motion_state);
  }
  if (st.motion_state != kMotionStill) {
    // While it moves it is shown unscaled.
    st.scale = 1.0f;
    st.from = st.to = Point{};
  } else {
    st.scale = s;
    st.from = st.to = pivot;
  }
}

// Frees an element in flight from what it inherited: clips, pending rounding, opacity and pending
// shift. Has to come before geometry, which reads the shift and clips set here.
void Walk::clip_source(ElementPaint& ep) {
  if (!ep.in_flight) return;
  PaintNodeState& st = ep.st;
  // The flight entries are the elements with a flight or a marker: such an element flies whole,
  // not cut off by the containers it leaves or enters, a scrolled column among them.
  const ClipSet c{};
  st.element_clip = st.running_clip = c;
  // A flying element leaves its old place whole: nothing of the ancestors' pending state follows.
  st.saved_clip.reset();
  st.pending_rounded.reset();
  st.opacity1 = st.opacity2 = 1.0f;
  st.opacity_factor = 1.0f;
  st.shift = {st.shift.x - st.pending_shift.x, st.shift.y - st.pending_shift.y};
  st.pending_shift = {};
  // Measured once the pending shift is out, so the travel entry records the element's own position
  // without it.
  const Point t = travel_offset(in.travel, scene, in.frame_time, ep.rec->node_id, st.shift);
  st.shift = {st.shift.x + t.x, st.shift.y + t.y};
}

// Works out several opacities: `effective` includes the ancestors, `own` covers the element with
// its style opacity, and `presented` takes the group-rest factor at full hover. An element without
// a hover effect of its own passes on the hover value it inherited.
void Walk::opacity(ElementPaint& ep) {
  const ElementRecord& rec = *ep.rec;
  const motion::NodeId id{rec.node_id};
  PaintNodeState& st = ep.st;
  motion::GroupRestInputs g;
  g.group_rest_marker = rec.group_rest != 0;
  g.id = id;
  g.focus_visible = focus_visible();
  g.focus_within = focused_here(rec);
  float own = motion::prop_group_rest_value(scene, g, st.hover) * ep.node.opacity;
  float presented = ep.node.opacity * motion::prop_group_rest_value(scene, g, 1.0f);
  // Taken before the loop's factor, so loop_wake does not mistake a pulse at its faintest for an
  // invisible element and let it stop.
  ep.unlooped = std::clamp(st.opacity1 * own, 0.0f, 1.0f);
  if (in.loops) {
    auto loop = in.loops->find(id);
    if (loop != in.loops->end() && loop_scales_opacity(loop->second)) {
      const float k = motion::looping_sample(loop->second, in.reduced_motion, in.frame_time, in.frame_time);
      own *= k;
      presented *= k;
    }
  }
  const Border* border = rec.visual.border.get();
  ep.hover_effect = (border && border->hover_color.a > 0.0f) || (rec.tail_flags & kTailHoverEffect);
  ep.hover_value = ep.hover_effect
                       ? std::clamp(value(ep, motion::PropId::Hover).value_or(0.0f), 0.0f, 1.0f)
                       : st.hover;
  presented *= st.opacity_factor;
  ep.effective = std::clamp(st.opacity1 * own, 0.0f, 1.0f);
  ep.own = own * style_opacity(rec);
  ep.presented = presented;
  if (in.additive_blending) {
    // The list may be shorter than the element table; elements past its end are unmarked.
    auto marked = [&](uint64_t i) { return i < in.additive.size() && in.additive[i] != 0; };
    ep.additive = marked(ep.index);
    ep.additive_near = ep.additive || (rec.parent && marked(*rec.parent));
  }
}

// Multiplies the style, press, sequence and node scales into own_scale, then decides whether the
// element counts as scaling. A style scale of 1.2 pressed to 0.95 gives 1.14. The press scale is
// read for elements with a press handler alone.
void Walk::scale_factors(ElementPaint& ep) {
  const ElementRecord& rec = *ep.rec;
  const motion::NodeId id{rec.node_id};
  const float custom = value(ep, motion::PropId::StyleScale).value_or(rec.scale());
  const ElHandlers* h = rec.handlers.get();
  const float press = h && h->on_press ? value(ep, motion::PropId::PressScale).value_or(1.0f) : 1.0f;
  const motion::LoopState* loop = nullptr;
  if (in.loops) {
    auto it = in.loops->find(id);
    if (it != in.loops->end()) loop = &it->second;
  }
  float sequence = 1.0f;
  if (loop) {
    if (auto s = motion::sequence_sample(*loop, in.reduced_motion, in.frame_time)) sequence = s->scale;
  }
  ep.own_scale = custom * press * sequence * ep.node.scale[0];

  // The scale an element was last seen at tells a scale that just changed.
  const ElProps* props = rec.semantics.get();
  bool frame_tracked = false;
  if (props) {
    for (const LiveBinding& m : props->live_bindings) frame_tracked = frame_tracked || m.target == LiveTarget::Scale;
  }
  const float remembered = frame_tracked ? custom * ep.node.scale[0] : custom;
  bool recent = false;
  auto mem = out.scale_memory.find(rec.node_id);
  // The first sighting stores the scale without marking a change, so an element that appears at
  // 1.2 does not count as changing. Untracked elements at exactly 1 get no entry.
  if (mem == out.scale_memory.end() && (custom != 1.0f || frame_tracked)) {
    mem = out.scale_memory.emplace(rec.node_id, ScaleMemory{remembered, 0.0, false, out.frame}).first;
  } else if (mem != out.scale_memory.end()) {
    ScaleMemory& m = mem->second;
    m.frame = out.frame;
    if (in.rescale_off) {
      // With rescaling off the new scale is taken over silently, so it does not show up as a
      // change once rescaling is on again.
      m = ScaleMemory{remembered, 0.0, false, out.frame};
    } else if (std::fabs(remembered - m.value) > kScaleTolerance) {
      m.value = remembered;
      m.changed_at = in.frame_time;
      m.changed = true;
    }
    recent = !in.rescale_off && m.changed && in.frame_time - m.changed_at < kRecentScale;
  }
  // Asks for a further paint so that the recent state can run out even if nothing else changes.
  if (recent && !frame_tracked) out.request_frame = true;

  bool moving = recent;
  for (motion::PropId p : {motion::PropId::Scale, motion::PropId::Presence, motion::PropId::PressScale,
                           motion::PropId::StyleScale}) {
    moving = moving || live(ep, p);
  }
  if (!in.reduced_motion && loop && !loop->stopped) moving = moving || motion::loop_is_running(*loop, in.frame_time);
  // A scale bound to live values keeps a stronger inherited motion state; any other moving scale
  // sets its own outright.
  if (moving) ep.st.motion_state = frame_tracked ? std::max(ep.st.motion_state, kMotionAnimated) : kMotionScaling;
}

// Places the box in window pixels: shift, scale, size correction, 1/64 grid, pixel snapping, then
// any turn. It needs own_scale and the final shift, and leaves the rect, pivot, radii and bounds
// that own_clip and later steps read.
void Walk::geometry(ElementPaint& ep) {
  const ElementRecord& rec = *ep.rec;
  const motion::NodeOutput& o = ep.node;
  PaintNodeState& st = ep.st;
  const Decoration* deco = rec.visual.decoration.get();
  const float x = o.rect[0], y = o.rect[1], w = o.rect[2], h = o.rect[3];

  // Rectangle and scaling, in logical pixels.
  const Point op = deco && deco->origin_fraction ? Point{x + deco->origin_fraction->x * w, y + deco->origin_fraction->y * h}
                                                 : Point{o.pivot[0], o.pivot[1]};
  const Point os{op.x + st.shift.x, op.y + st.shift.y};
  Vec4 r{x + st.shift.x, y + st.shift.y, x + w + st.shift.x, y + h + st.shift.y};
  ep.acc = st.scale * ep.own_scale;
  if (std::fabs(ep.own_scale - 1.0f) > kScaleTolerance) {
    // Folds the element's scaling into its ancestors' as one mapping. With an ancestor scale of
    // 0.5 about 0, a pivot at 100 and own scale 0.8, `from` is 100, `to` 50 and the scale 0.4;
    // point 110 lands at 54, the same as scaling to 108 and then halving.
    ep.child_from = os;
    ep.child_to = map_point(os, st.from, st.to, st.scale);
    ep.child_scale = ep.acc;
  } else {
    ep.child_from = st.from;
    ep.child_to = st.to;
    ep.child_scale = st.scale;
  }
  Vec4 unscaled = r;
  // Equal scales are not enough to skip the mapping: differing fixed points still move the box at
  // scale 1.
  const bool mapped = std::fabs(ep.acc - 1.0f) > kScaleTolerance || ep.child_from != ep.child_to;
  if (mapped) {
    const Point a = map_point({r.x, r.y}, ep.child_from, ep.child_to, ep.acc);
    const Point b = map_point({r.z, r.w}, ep.child_from, ep.child_to, ep.acc);
    r = {a.x, a.y, b.x, b.y};
  }
  const Point pivot = mapped ? map_point(os, ep.child_from, ep.child_to, ep.acc) : os;
  ep.pivot = {pivot.x * ds, pivot.y * ds};
  // The node's blur grows with its scale and adds to the ancestors'. Its reach, three times the
  // blur, widens the visibility tests, so a blurred edge entering the window is not dropped.
  ep.acc_blur = st.blur + o.blur * ep.acc;
  ep.blur_extent = 3.0f * ep.acc_blur * ds;

  // Size correction and content fit.
  correct_size(r, rec.rect[2], rec.rect[3], ds);
  correct_size(unscaled, rec.rect[2], rec.rect[3], ds);
  const float laid_w = rec.rect[2], laid_h = rec.rect[3];
  if (ep.in_flight && laid_w > 0.0f && laid_h > 0.0f && !ep.travelling) {
    const float pw = r.z - r.x, ph = r.w - r.y;
    ep.content_fit = true;
    // The larger ratio is used, so the content covers the painted box, and the offset centres it.
    // A 100 × 50 layout painted at 150 × 100 gives scale 2 and offset (−25, 0).
    ep.content_scale = std::max({pw / laid_w, ph / laid_h, 0.001f});
    ep.content_offset = {(pw - ep.content_scale * laid_w) * 0.5f, (ph - ep.content_scale * laid_h) * 0.5f};
  } else {
    out.scales[ep.index] = ep.acc;
  }

  // On the 1/64 device-pixel grid.
  const Vec4 q = quantised(r, ds);
  const Vec4 qu = quantised(unscaled, ds);

  // Snapping, for what can be seen.
  const bool upright = o.rotation == 0.0f && !(rec.tail_flags & kTailNotUpright);
  const float margin = ep.blur_extent + 2.0f;
  bool snap_visible = upright && reaches_into(q, grown(clip_intersect(st.running_clip.clip, window), margin));
  if (st.cache_member) snap_visible = true;
  const std::array<float, 2> origin = {st.origin.x * ds, st.origin.y * ds};
  const bool anchored = rec.semantics.get() && rec.semantics.get()->anchor;
  const bool tracked = upright && (std::fabs(ep.own_scale - 1.0f) > kScaleTolerance || (anchored && mapped));
  // Runs before the visibility check below, so the snap record of a scaled element is kept up
  // while it is off the window.
  if (tracked) {
    const bool instant = st.cache_member || (rec.tail_flags & kTailCacheLayer);
    st.snap_record = pixel_snap_track(out.snap, rec.node_id, snap_edges(q), snap_edges(qu), origin, instant);
  }
  if (!snap_visible) {
    ep.rect = q;
    // An unsnapped element hands its children a fresh frame; theirs must not follow offsets it did
    // not use.
    st.snap_frame = SnapFrame{};
  } else {
    std::optional<SnapOffsets> m;
    if (upright && (o.flags & 3u)) {
      if (auto settled = motion::scene_snapped_rect(scene, motion::NodeId{rec.node_id})) {
        // Where the element rests once its motion ends; the rest of its position is motion.
        const auto& s = *settled;
        Vec4 rest{s[0] + st.shift.x, s[1] + st.shift.y, s[0] + s[2] + st.shift.x, s[1] + s[3] + st.shift.y};
        // The resting rect goes through the same mapping as the current one, so that their
        // difference is motion alone.
        if (mapped) {
          const Point a = map_point({rest.x, rest.y}, ep.child_from, ep.child_to, ep.acc);
          const Point b = map_point({rest.z, rest.w}, ep.child_from, ep.child_to, ep.acc);
          rest = {a.x, a.y, b.x, b.y};
        }
        const Vec4 rq = quantised(rest, ds);
        SnapOffsets off;
        off.ref_rect = snap_edges(rq);
        // One offset per edge: resting at 10 and now at 14.5 gives 4.5.
        off.offset = {q.x - rq.x, q.y - rq.y, q.z - rq.z, q.w - rq.w};
        m = off;
      }
    }
    SnapResult res = !m && !mapped
                         ? snap_rect(out.snap, rec.node_id, snap_edges(q), origin, st.snap_frame)
                         : snap_element_rect(out.snap, rec.node_id, m, snap_edges(q), snap_edges(qu), origin, ep.acc,
                                             st.snap_record, st.snap_frame);
    ep.rect = from_snap(res.rect);
    st.snap_frame = res.frame;
  }
  ep.width = std::max(0.0f, ep.rect.z - ep.rect.x);
  ep.height = std::max(0.0f, ep.rect.w - ep.rect.y);
  // The sign carries the corner kind: a radius of 8 at scale 1 on a device scale of 2 becomes 16,
  // or −16 with continuous corners.
  const float k = ep.acc * ds * (ep.continuous ? -1.0f : 1.0f);
  ep.radii = {o.radii[0] * k, o.radii[1] * k, o.radii[2] * k, o.radii[3] * k};

  // A turn opens a scope of its own; inside it everything is drawn upright.
  const float angle = o.rotation;
  // isnormal turns away zero, NaN, infinity and denormal angles, so none of them opens a scope. An
  // element in flight opens none either.
  if (std::isnormal(angle) && std::fabs(angle) > 1e-6f && !ep.in_flight) {
    ClipScope local;
    local.bounds = {ep.rect.x, ep.rect.y, ep.width, ep.height};
    local.pivot = ep.pivot;
    // The clips gathered so far move into the scope and are reset below. They are in the
    // coordinates outside the turn and would cut the upright content in the wrong place if kept.
    local.clip = clip_intersect(st.element_clip.clip, st.running_clip.clip);
    if (st.pending_rounded) local.clip = clip_intersect(local.clip, st.pending_rounded->rect);
    auto [scope, index] = rotation_transform(out.clip_scopes, st.clip_scope, kScopeTurn, local, angle);
    st.clip_scope = index;
    if (!st.scopes_suppressed) open_turn_scope(ep, *scope);
    st.running_clip = ClipSet{};
    st.element_clip = ClipSet{};
    st.pending_rounded.reset();
  }

  // bounds are logical pixels of the window with the turn applied, as x, y, width and height;
  // scoped_rects stay device-pixel edges in the scope's upright coordinates.
  const Vec4 b = st.clip_scope ? affine_rect_bounds(out.clip_scopes[st.clip_scope - 1].transform, ep.rect) : ep.rect;
  out.bounds[ep.index] = {b.x / ds, b.y / ds, (b.z - b.x) / ds, (b.w - b.y) / ds};
  out.scoped_rects[ep.index] = ep.rect;
}

// Narrows the running clip by the node's mask and feather, then settles visibility. Follows
// geometry, since it reads the snapped rect and the window bounds.
void Walk::own_clip(ElementPaint& ep) {
  PaintNodeState& st = ep.st;
  const motion::NodeOutput& o = ep.node;
  ClipSet& run = st.running_clip;
  bool any = false;
  for (int i = 0; i < 4; ++i) any = any || o.mask[i] != 0.0f || o.feather[i] != 0.0f;
  if (any) {
    // Mask and feather are logical lengths that scale with the element: 10 at scale 0.5 on a
    // device scale of 2 cuts 10 device pixels.
    const float k = ep.acc * ds;
    const Vec4 cut{ep.rect.x + o.mask[0] * k, ep.rect.y + o.mask[1] * k, ep.rect.z - o.mask[2] * k,
                   ep.rect.w - o.mask[3] * k};
    run.clip = clip_intersect(run.clip, cut);
    for (int i = 0; i < 4; ++i) clip_fade_merge(run, i, o.feather[i] * k, rect_edge(cut, i));
  }

  // Visible: the box reaches into its clip and its bounds into the window.
  const float margin = ep.blur_extent + 2.0f;
  Vec4 clip = run.clip;
  // Inside a scope or cached layer the running clip alone can be wider than what limits the
  // element, so the element clip counts too.
  if (st.clip_scope || st.cache_member) clip = clip_intersect(clip, st.element_clip.clip);
  const Vec4& b = out.bounds[ep.index];
  const Vec4 bounds{b.x * ds, b.y * ds, (b.x + b.z) * ds, (b.y + b.w) * ds};
  // Two tests in two spaces: the rect against the clip in scope coordinates, the bounds against
  // the window in its own.
  ep.visible = reaches_into(ep.rect, grown(clip, margin)) && reaches_into(bounds, grown(window, margin));
  out.visible[ep.index] = ep.visible;
}

// Asks for frames on behalf of a loop: one at its start, or a continuous run while it is going.
// Needs the results of own_clip and opacity.
void Walk::loop_wake(const ElementPaint& ep) {
  if (!in.loops || in.loops->empty() || in.reduced_motion) return;
  // A loop nobody can see wakes nothing.
  if (!ep.visible || ep.unlooped < kLoopWakeOpacity) return;
  const motion::NodeId id{ep.rec->node_id};
  auto it = in.loops->find(id);
  if (it == in.loops->end() || it->second.stopped) return;
  const motion::LoopState& loop = it->second;
  const double rate = motion::store_node_rate(scene.store, id);
  const double t = in.frame_time;
  // Written so that NaN fails as well; both values are divisors below.
  if (!(rate > 0) || !(in.animation_speed > 0)) return;
  if (loop.start > t) {
    // Not started yet: a frame when it starts, on the runtime clock.
    const double at = (loop.start - t) / rate / double(in.animation_speed) + in.clock;
    if (!out.next_wake || at < *out.next_wake) out.next_wake = at;
  } else if (motion::loop_is_running(loop, t)) {
    out.continuous_frames = true;
  }
}

// What the children are cut by: the inherited clip, this element's running clip and the rectangle
// of its own rounded clip, with the running fades merged in at the edges they were measured from.
// write_back hands it down.
void Walk::children_clip(ElementPaint& ep) {
  const PaintNodeState& st = ep.st;
  ClipSet c = st.element_clip;
  c.clip = clip_intersect(st.element_clip.clip, st.running_clip.clip);
  if (ep.own_rounded) c.clip = clip_intersect(c.clip, ep.own_rounded->rect);
  const ClipSet& run = st.running_clip;
  for (int i = 0; i < 4; ++i) clip_fade_merge(c, i, run.fades[i], rect_edge(run.origin, i));
  ep.children_clip = c;
}

// Stores the state the children start from; it has to come after the steps that fill `ep` and
// before the first child, which copies it in start_element.
void Walk::write_back(ElementPaint& ep) {
  PaintNodeState& s = ep.st;
  // Computed before opacity2 is replaced, since it multiplies the inherited value. With ep.group
  // set the children's second lane restarts at 1.
  const float lane2 = ep.group ? 1.0f : std::clamp(ep.own * s.opacity2, 0.0f, 1.0f);
  s.element_clip = ep.children_clip;
  s.opacity1 = ep.effective;
  s.opacity2 = lane2;
  s.scale = ep.child_scale;
  s.from = ep.child_from;
  s.to = ep.child_to;
  s.blur = ep.acc_blur;
  s.hover = ep.hover_value;
  s.opacity_factor = std::clamp(ep.presented, 0.0f, 1.0f) * s.push_out;
  out.states[ep.index] = s;
}

// Shortcut for a plain element off the window: writes what the full steps would have written,
// mostly from values shared with its siblings. True means the element is done. False comes before
// any of its own entries are touched, so the full steps can follow.
bool Walk::unseen_element(uint32_t e) {
  const ElementRecord& rec = in.elements[e];
  if (!rec.parent || *rec.parent >= e) return false;
  const uint32_t parent_index = static_cast<uint32_t>(*rec.parent);
  if (!unseen_record_plain(rec)) return false;
  auto ni = scene_slot(rec.node_id);
  if (!ni || scene.nodes[*ni].output.tag == motion::OutputTag::None) return false;
  const motion::NodeOutput& o = scene.nodes[*ni].output;
  // Any of these would need a scope, a wider margin or a different child state than the shared
  // one.
  if (o.rotation != 0.0f || o.blur != 0.0f || o.scale[0] != 1.0f || o.opacity != 1.0f) return false;
  // Any bit set, a negative zero included, sends it the full way, which gives the same.
  if (any_bits(o.mask, o.feather)) return false;

  const uint32_t start = unseen_parent_start(parent_index);
  const UnseenStart& u = unseen_starts[start];
  if (!u.plain_parent) return false;

  // Entries written from the same start, motion rect and laid-out size as last frame's hold
  // what the steps below would write: they lie off the window as they did then.
  PaintBuildState::UnseenNote& note = out.unseen_notes[e];
  std::array<uint64_t, 3> geometry;
  static_assert(sizeof(o.rect) == 16 && sizeof(geometry) == 24);
  // The motion rect fills two words and the laid-out size the third, so comparing bits stands in
  // for comparing six floats.
  std::memcpy(geometry.data(), o.rect.data(), 16);
  std::memcpy(&geometry[2], &rec.rect[2], 8);
  // XOR leaves zero for equal words, so the combined result is zero when all four match.
  const bool noted = ((note.start ^ u.kept) | (note.geometry[0] ^ geometry[0]) | (note.geometry[1] ^ geometry[1]) |
                      (note.geometry[2] ^ geometry[2])) == 0;
  Vec4 q, b;
  if (!noted) {
    // Where the full steps would put it: unscaled, unshifted beyond its parent (whose shift its
    // start holds), off the grid's snapping because it lies off the window.
    const Point shift = u.child.shift;
    const float x = o.rect[0], y = o.rect[1], w = o.rect[2], h = o.rect[3];
    Vec4 r{x + shift.x, y + shift.y, x + w + shift.x, y + h + shift.y};
    const std::array<float, 4>& size = grid_seen(sizes_seen, sizes_next, rec.rect[2], rec.rect[3], [&] {
      return std::array<float, 4>{grid_size(rec.rect[2], ds), grid_size(rec.rect[3], ds), 0, 0};
    });
    correct_size_to(r, size[0], size[1], ds);
    // Rows of one column tend to share left and right edges, so these come from the small cache,
    // while top and bottom are worked out for each row.
    const std::array<float, 4>& edges = grid_seen(edges_seen, edges_next, r.x, r.z, [&] {
      const float qx = device(r.x, ds), qz = device(r.z, ds);
      return std::array<float, 4>{qx, qz, qx / ds, (qz - qx) / ds};
    });
    const float qy = device(r.y, ds), qw = device(r.w, ds);
    q = {edges[0], qy, edges[1], qw};
    b = {edges[2], qy / ds, edges[3], (qw - qy) / ds};
    const Vec4 bounds{b.x * ds, b.y * ds, (b.x + b.z) * ds, (b.y + b.w) * ds};
    const bool visible = reaches_into(q, u.clip) && reaches_into(bounds, u.window);
    // Also turned away when it reaches the clip within the window, because geometry would snap it
    // there and the unsnapped rect would differ.
    if (visible || reaches_into(q, u.clip_window)) return false;
  }

  // What scales or moves it, or keeps its scale in memory, takes the full steps.
  const motion::NodeId id{rec.node_id};
  const bool hover_effect = unseen_hover_effect(rec);
  bool moving = false;
  bool hover_track = false;
  // The node's tracks are walked when some relevant track exists at all, which spares most
  // elements the lookup.
  if (moving_tracks || (hover_tracks && hover_effect)) {
    motion::store_for_node_tracks(scene.store, id, [&](uint32_t t) {
      const motion::PropId p = scene.store.records[t].prop;
      moving = moving || p == motion::PropId::Scale || p == motion::PropId::Presence ||
               p == motion::PropId::PressScale || p == motion::PropId::StyleScale || p == motion::PropId::Travel;
      hover_track = hover_track || p == motion::PropId::Hover;
    });
  }
  if (moving) return false;
  if (any_loops && in.loops->count(id)) return false;
  if (!out.scale_memory.empty() && out.scale_memory.count(rec.node_id)) return false;
  if (focus_key && focused_here(rec)) return false;

  float hover = u.child.hover;
  if (hover_effect) {
    const float v = hover_track ? motion::store_value_f32(scene, id, motion::PropId::Hover).value_or(0.0f) : 0.0f;
    hover = std::clamp(v, 0.0f, 1.0f);
  }
  // With the hover value unchanged bit for bit, the shared child state can be used whole.
  const bool as_it_stands = std::bit_cast<uint32_t>(hover) == std::bit_cast<uint32_t>(u.child.hover);
  const bool state_stands = as_it_stands && note.state_from == u.kept;
  // Listed as written when either the state or the geometry differs from what the entries already
  // hold; an unchanged element adds nothing.
  if (!state_stands || !noted) out.written.push_back(e);
  if (!state_stands) {
    PaintNodeState& s = out.states[e];
    s = u.child;
    s.hover = hover;
    // Kept ids start at 1, so 0 matches none of them, and a state with its own hover value is
    // copied afresh the next time.
    note.state_from = as_it_stands ? u.kept : 0;
  }
  // Remembered so that this element's children can use the start made for those of an earlier
  // plain sibling.
  plain_element = as_it_stands ? e : UINT32_MAX;
  plain_start = start;
  if (!noted) {
    out.bounds[e] = b;
    out.scoped_rects[e] = q;
    out.scales[e] = 1.0f;
    out.visible[e] = 0;
    note.start = u.kept;
    note.geometry = geometry;
  }
  if (quiet_record) quiet_note(e, e + 1, parent_index, u.kept);
  return true;
}

// Finds the shared start for a parent's children, making it on first need. The parent's state must
// be in out.states by then.
uint32_t Walk::unseen_parent_start(uint32_t parent_index) {
  // The walk goes down the tree in order: entries past the parent belong to subtrees it left.
  while (!unseen_parents.empty() && unseen_parents.back().index > parent_index) unseen_parents.pop_back();
  // With the later entries gone, the top is either this parent or one of lower index, in which
  // case the parent is new to the stack.
  if (unseen_parents.empty() || unseen_parents.back().index != parent_index) {
    // The children of a plain row start as those of the row before it.
    const bool plain = plain_element == parent_index && unseen_starts[plain_start].next != kNoStart;
    const uint32_t start = plain ? unseen_starts[plain_start].next : unseen_start_of(parent_index, out.states[parent_index]);
    unseen_parents.push_back({parent_index, start});
  }
  return unseen_parents.back().start;
}

// The three go together: parents and plain_start are indices into unseen_starts and mean nothing
// once it is cleared.
void Walk::unseen_reset() {
  unseen_parents.clear();
  unseen_starts.clear();
  plain_element = UINT32_MAX;
}

// Builds the state an unremarkable child would end up with, along with the areas it is tested
// against. It must agree with what opacity, children_clip and write_back produce for such a child.
uint32_t Walk::unseen_start_of(uint32_t parent_index, const PaintNodeState& parent) {
  const bool plain = plain_element == parent_index;
  if (plain && unseen_starts[plain_start].next != kNoStart) return unseen_starts[plain_start].next;
  // Starts no open parent holds are dropped now and then, keeping the list as short as the branch.
  constexpr size_t kStartsKept = 64;
  // Skipped for a plain parent, whose plain_start is needed for the link made at the end and would
  // be stale after renumbering.
  if (!plain && unseen_starts.size() >= kStartsKept) {
    std::vector<UnseenStart> kept;
    kept.reserve(unseen_parents.size() + kStartsKept);
    for (UnseenParent& p : unseen_parents) {
      kept.push_back(unseen_starts[p.start]);
      // Links are cut because the indices they hold refer to the old list.
      kept.back().next = kNoStart;
      p.start = static_cast<uint32_t>(kept.size() - 1);
    }
    unseen_starts = std::move(kept);
    plain_element = UINT32_MAX;
  }
  constexpr float kMargin = 2.0f;  // the visibility margin of an unblurred element
  const uint32_t at = static_cast<uint32_t>(unseen_starts.size());
  UnseenStart& u = unseen_starts.emplace_back();
  const Vec4& clip = parent.running_clip.clip;
  u.clip = grown(clip, kMargin);
  u.window = grown(window, kMargin);
  u.clip_window = grown(clip_intersect(clip, window), kMargin);
  // Nothing of the parent's scaling, scopes, pending clips or push-out may change its children.
  u.plain_parent = !(parent.scale != 1.0f || parent.from != parent.to || parent.clip_scope != 0 ||
                     parent.cache_member || parent.blur != 0.0f || parent.push_out != 1.0f ||
                     parent.pending_rounded || parent.saved_clip);
  PaintNodeState& s = u.child;
  s = parent;
  s.snap_frame = SnapFrame{};
  s.opacity1 = std::clamp(parent.opacity1, 0.0f, 1.0f);
  s.opacity2 = std::clamp(parent.opacity2, 0.0f, 1.0f);
  s.opacity_factor = std::clamp(parent.opacity_factor, 0.0f, 1.0f);
  // The same cut and fade merge as children_clip, without the rounded rectangle that a plain
  // element lacks.
  s.element_clip.clip = clip_intersect(parent.element_clip.clip, parent.running_clip.clip);
  const ClipSet& run = parent.running_clip;
  for (int i = 0; i < 4; ++i) clip_fade_merge(s.element_clip, i, run.fades[i], rect_edge(run.origin, i));
  // Taken last, since the id stands for the whole finished state.
  u.kept = unseen_kept_id(s);
  // Links the start of this plain element to that of its children, so the next plain row finds it
  // without building it again.
  if (plain) unseen_starts[plain_start].next = at;
  return at;
}

// Gives equal states the same id from frame to frame, which lets unseen_element compare a number
// instead of a state. The id is epoch · 64 + position + 1: the sixth entry of epoch 2 is 134.
uint32_t Walk::unseen_kept_id(const PaintNodeState& child) {
  // Equal bytes are equal values, whatever the fields hold; unequal padding only costs a copy.
  static_assert(std::is_trivially_copyable_v<PaintNodeState>);
  constexpr size_t kKept = 64;
  std::vector<PaintNodeState>& kept = out.unseen_kept_starts;
  for (size_t i = 0; i < kept.size(); ++i)
    if (std::memcmp(&kept[i], &child, sizeof(PaintNodeState)) == 0) return out.unseen_kept_epoch * kKept + uint32_t(i) + 1;
  if (kept.size() == kKept) {
    // A new epoch, so that no entry's note names a start that is no longer kept.
    kept.clear();
    // Near the top of the 32-bit range the epoch returns to 0 and ids repeat, so every note is
    // wiped; an old one could otherwise match a different state.
    if (++out.unseen_kept_epoch >= UINT32_MAX / kKept - 1) {
      out.unseen_kept_epoch = 0;
      quiet_broken = true;
      std::fill(out.unseen_notes.begin(), out.unseen_notes.end(), PaintBuildState::UnseenNote{});
    }
  }
  kept.push_back(child);
  // The size after the push is the new position plus 1, the same numbering the search above
  // returns.
  return out.unseen_kept_epoch * kKept + uint32_t(kept.size());
}

}  // namespace zarn
