/*
 * Turns live values into property motion. A latch run samples the bindings of elements that may
 * have news; live_binding_sample answers with a kind, a value and, for a pulse, a passing value;
 * Apply then writes that answer into the scene and, for colours, into the retained record. A
 * binding's memory (seen version, current motion, last latched value, interpolation start) lives
 * in the binding itself, so a commit that builds new records must pass it on: live_bindings_carry
 * copies that memory, and live_bindings_survive copies latched colours and undoes dropped offsets,
 * scales and trims.
 */
#include "zarn/src/runtime/element_motion/live_bindings.h"

#include <algorithm>
#include <cmath>

#include "zarn-motion/src/live_value.h"
#include "zarn-motion/src/props.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/travel.h"
#include "zarn-motion/src/store/tracks.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/elements/live_latch.h"

namespace zarn {

namespace {

using motion::NodeId;
using motion::PropId;
using motion::ValueKind;
using Lanes = std::array<float, 4>;

// Start and value get the same lanes and the other fields keep their defaults; a pulse overwrites
// start and hold afterwards, and an interpolated answer sets its own flag.
LatchOutcome answer(LatchKind kind, const Lanes& value) {
  LatchOutcome o;
  o.kind = kind;
  o.start = value;
  o.value = value;
  return o;
}

// A value the element cannot show (NaN) counts as 0.
float known(float x) { return std::isnan(x) ? 0.0f : x; }

struct Spring {
  float duration = 0;
  float bounce = 0;
};

Spring own_spring(const LiveBinding& b) { return {b.duration, b.bounce}; }
Spring decrease_spring(const LiveBinding& b) { return {b.decrease_duration, b.decrease_bounce}; }

motion::AnimateRequest request(Spring s, double delay = 0) {
  motion::AnimateRequest r = motion::spring_pair_request(s.duration, s.bounce);
  r.delay = float(delay);
  return r;
}

// The pulse's return waits at least this long, so that the passing value shows for a frame.
constexpr double kMinHold = 0.0001;

struct Scalar {
  PropId prop;
  ValueKind kind;
};

// Carries one outcome into the scene and the record. Apart from the node id it holds references,
// so it must not outlive the outcome and binding it was built from; live_latch_apply builds and
// runs it in one statement.
struct Apply {
  motion::MotionScene& scene;
  ElementRecord& r;
  const LiveBinding& b;
  const LatchOutcome& o;
  NodeId id{r.node_id};

  // v is the value to end at and p the passing value, which only a pulse uses. Jump outcomes go to
  // the plain set below, so the decrease spring has no say in them.
  void scalar(Scalar s, float v, float p) {
    auto spring_to = [&](float to, Spring sp, double delay) {
      motion::prop_animate_f32(scene, id, s.prop, s.kind, request(sp, delay), to);
    };
    // A value that falls springs down with the decrease spring, animate flag or not.
    if (o.kind == LatchKind::Animate && falling(s.prop, v)) {
      spring_to(v, decrease_spring(b), 0);
      return;
    }
    // Without the animate flag a pulse ends here too: the final value is set at once and the
    // passing value is not shown.
    if (o.kind == LatchKind::Jump || !b.animate) {
      motion::prop_set_f32(scene, id, s.prop, s.kind, v);
      return;
    }
    if (o.kind == LatchKind::Pulse) {
      spring_to(p, own_spring(b), 0);
      // The return is a second, delayed request. With a hold of 0.25 s it waits 0.25 s; with a
      // hold of 0 it waits 0.0001 s.
      spring_to(v, b.decrease ? decrease_spring(b) : own_spring(b), std::max(o.hold, kMinHold));
      return;
    }
    spring_to(v, own_spring(b), 0);
  }

  // Whether a scalar moves down from what is shown now; blur without a track never does.
  bool falling(PropId prop, float v) const {
    if (!b.decrease) return false;
    const std::optional<uint32_t> n = motion::scene_node_index(scene, id);
    if (!n) return false;
    std::optional<float> shown = motion::store_value_f32(scene, id, prop);
    // When the store has no value, the node's own opacity, or 1 for scale, stands in. Shown 0.8
    // with a new value of 0.3 falls; 0.8 to 0.8 does not, because the comparison is strict.
    if (!shown && prop == PropId::Opacity) shown = scene.nodes[*n].opacity;
    if (!shown && prop == PropId::Scale) shown = 1.0f;
    return shown && *shown > v;
  }

  // A pair has no falling test: here the decrease spring serves only the return of a pulse.
  void vec2(Scalar s, const Lanes& v, const Lanes& p) {
    const motion::Vec2 to{v[0], v[1]};
    if (o.kind == LatchKind::Jump || !b.animate) {
      motion::prop_set_vec2(scene, id, s.prop, s.kind, to);
      return;
    }
    if (o.kind == LatchKind::Pulse) {
      motion::prop_animate_vec2(scene, id, s.prop, s.kind, request(own_spring(b)), {p[0], p[1]});
      const Spring back = b.decrease ? decrease_spring(b) : own_spring(b);
      motion::prop_animate_vec2(scene, id, s.prop, s.kind, request(back, std::max(o.hold, kMinHold)), to);
      return;
    }
    motion::prop_spring_vec2(scene, id, s.prop, s.kind, to, b.duration, b.bounce);
  }

  void color(PropId prop, const Lanes& v, const Lanes& p) {
    const Color to{v[0], v[1], v[2], v[3]};
    if (o.kind == LatchKind::Jump || !b.animate) {
      motion::prop_set_color(scene, id, prop, to);
      return;
    }
    const Spring own = own_spring(b);
    if (o.kind == LatchKind::Animate) {
      motion::prop_animate_color(scene, id, prop, to, own.duration, own.bounce);
      return;
    }
    motion::prop_animate_color(scene, id, prop, {p[0], p[1], p[2], p[3]}, own.duration, own.bounce);
    const std::optional<uint32_t> n = motion::scene_node_index(scene, id);
    // The calls below take a node index, so a node missing from the scene ends the pulse here; so
    // does a colour that already rests at the final value, which needs no return.
    if (!n || motion::prop_rests_at_color(scene, *n, prop, to)) return;
    const motion::AnimateRequest back =
        request(b.decrease ? decrease_spring(b) : own, std::max(o.hold, kMinHold));
    motion::prop_seed_color(scene, *n, prop);
    motion::prop_retarget_color(scene, *n, prop, to, back);
    motion::scene_note_change(scene, id, motion::prop_dirty_bits(prop), motion::transition_time_scale(back.transition));
  }

  // A frame does not pulse: kinds other than Animate set the final rectangle at once. Width and
  // height are floored, so -5 or NaN becomes 0, while x and y pass through as they came.
  void frame(const Lanes& v) {
    const std::array<float, 4> rect = {v[0], v[1], std::max(known(v[2]), 0.0f), std::max(known(v[3]), 0.0f)};
    if (o.kind != LatchKind::Animate || !b.animate) {
      motion::prop_set_frame(scene, id, {rect[0], rect[1], rect[2], rect[3]});
      return;
    }
    const motion::AnimateRequest spring = request(own_spring(b));
    motion::scene_update_node_frame(scene, id, rect, motion::FrameMotion{spring, spring, std::nullopt, false},
                                    {0, 0, 0, 0});
  }

  // The retained style takes the new value first, so that a rebuild that keeps the element
  // starts from what the latch showed. For a pulse, that is the value it returns to.
  void retain_color(const Color& c) {
    // Shared parts are compared before mut() is called, because mut() gives the record its own
    // copy; an equal colour leaves the sharing intact. Text, shadow and gradient colours are
    // written only where the element has those parts, while a missing border is created to hold
    // its colour.
    switch (b.target) {
      case LiveTarget::FillColor: r.visual.background = c; break;
      case LiveTarget::TextColor:
        if (r.text.has() && !(r.text.get()->color == c)) r.text.mut().color = c;
        break;
      case LiveTarget::BorderColor:
        if (!r.visual.border.has() || !(r.visual.border.get()->color == c)) r.visual.border.mut().color = c;
        break;
      case LiveTarget::ShadowColor: {
        const Decoration* d = r.visual.decoration.get();
        if (d && !d->shadows.empty() && !(d->shadows[0].color == c)) r.visual.decoration.mut().shadows[0].color = c;
        break;
      }
      case LiveTarget::GradientStart:
      case LiveTarget::GradientEnd: {
        const size_t k = b.target == LiveTarget::GradientStart ? 0 : 1;
        const Decoration* d = r.visual.decoration.get();
        if (d && d->vertical_gradient && !((*d->vertical_gradient)[k] == c))
          (*r.visual.decoration.mut().vertical_gradient)[k] = c;
        break;
      }
      default: break;
    }
  }

  // Brings the lanes into the property's range before use: opacity 1.4 becomes 1 and NaN becomes
  // 0; scale and blur are floored at 0 with no upper limit. Offset and trim pairs go through
  // unchanged.
  void run() {
    const Lanes& v = o.value;
    const Lanes& p = o.start;
    switch (b.target) {
      case LiveTarget::Opacity:
        scalar({PropId::Opacity, ValueKind::Level}, std::clamp(known(v[0]), 0.0f, 1.0f),
               std::clamp(known(p[0]), 0.0f, 1.0f));
        break;
      case LiveTarget::Offset: vec2({PropId::Offset, ValueKind::Position}, v, p); break;
      case LiveTarget::Scale:
        scalar({PropId::Scale, ValueKind::Factor}, std::max(known(v[0]), 0.0f), std::max(known(p[0]), 0.0f));
        break;
      case LiveTarget::Blur:
        scalar({PropId::Blur, ValueKind::Length}, std::max(known(v[0]), 0.0f), std::max(known(p[0]), 0.0f));
        break;
      case LiveTarget::Trim: vec2({PropId::Trim, ValueKind::Trim}, v, p); break;
      case LiveTarget::Frame: frame(v); break;
      case LiveTarget::FillColor:
      case LiveTarget::TextColor:
      case LiveTarget::BorderColor:
      case LiveTarget::ShadowColor:
      case LiveTarget::GradientStart:
      case LiveTarget::GradientEnd: {
        retain_color({v[0], v[1], v[2], v[3]});
        color(color_prop(b.target), v, p);
        break;
      }
    }
  }

  // Only colour targets reach this, so the default case stands for GradientEnd, whose property id
  // is the one right after GradientColor0.
  static PropId color_prop(LiveTarget t) {
    switch (t) {
      case LiveTarget::FillColor: return PropId::FillColor;
      case LiveTarget::TextColor: return PropId::TextColor;
      case LiveTarget::BorderColor: return PropId::BorderColor;
      case LiveTarget::ShadowColor: return PropId::ShadowColor0;
      case LiveTarget::GradientStart: return PropId::GradientColor0;
      default: return PropId(motion::raw(PropId::GradientColor0) + 1);
    }
  }
};

// Whether sampling the binding could change it or answer anything but "unchanged": its value
// moved since it was read, it has not latched yet, or it interpolates.
bool live_binding_may_change(const LiveBinding& b) {
  if (!b.live) return false;
  if (b.seen.version != b.live->version.load(std::memory_order_acquire)) return true;
  // An interpolation counts here for as long as its motion is current, even after it has reached
  // its end; sampling then answers Unchanged, and the latch can still go idle.
  return b.current && (b.current->from || !b.previous);
}

}  // namespace

LatchOutcome live_binding_sample(LiveBinding& b, double now) {
  if (!b.live) return {};
  // True only when a new, non-null motion was read in this call. Its interpolation starts at the
  // frame time of that read, not at the time of the write.
  const bool fresh = [&] {
    std::optional<LivePayload> got = live_value_get(*b.live, b.seen);
    if (!got) return false;
    std::shared_ptr<const LiveMotion> m = live_motion_of(*got);
    if (!m) return false;
    b.current = std::move(m);
    b.interpolation_start = now;
    return true;
  }();
  if (!b.current) return {};
  const LiveMotion& m = *b.current;

  if (m.from) {
    const motion::LiveInterpolation at =
        motion::live_interpolation_sample(*m.from, m.value, now, b.interpolation_start, m.duration);
    LatchOutcome o = answer(LatchKind::Unchanged, at.lanes);
    o.interpolating = at.interpolating;
    // Each step of an interpolation is a jump to the sampled lanes, so no spring is laid over it.
    // A step that gives the same lanes as the last is Unchanged but still reports interpolating,
    // so that frames keep coming.
    if (!(b.previous && *b.previous == at.lanes)) {
      o.kind = LatchKind::Jump;
      b.previous = at.lanes;
    }
    return o;
  }

  // The first value a binding latches jumps, whatever its write asked for, so the element does not
  // spring away from its built value. The passing value of a pulse is skipped too.
  if (!b.previous) {
    b.previous = m.value;
    return answer(LatchKind::Jump, m.value);
  }
  // A fresh write goes on even when the value is the same: a pulse that returns to the value
  // already latched must still show its passing value.
  if (!fresh && *b.previous == m.value) return answer(LatchKind::Unchanged, m.value);
  b.previous = m.value;
  switch (m.write) {
    case LiveWrite::Set: return answer(LatchKind::Jump, m.value);
    case LiveWrite::Animate: return answer(LatchKind::Animate, m.value);
    case LiveWrite::Pulse: break;
  }
  LatchOutcome o = answer(LatchKind::Pulse, m.value);
  o.start = m.pulse;
  // Nanoseconds to seconds: 250,000,000 gives 0.25.
  o.hold = double(m.hold_ns) * 1e-9;
  return o;
}

bool live_latch_apply(LiveLatch& latch, motion::MotionScene& scene, std::span<ElementRecord> elements, double now,
                      bool force) {
  // Off wins over force. An idle latch needs force, and a running one is entered again without it
  // only when marked dirty.
  if (latch.mode == latch_state::kOff) return false;
  if (!force) {
    if (latch.mode == latch_state::kIdle) return false;
    if (latch.mode == latch_state::kRunning && latch.dirty == 0) return false;
  }
  latch.mode = latch_state::kRunning;
  // Cleared before the bindings are read, so that a mark made during the run is still there for
  // the last step to keep.
  latch.dirty = 0;
  bool interpolating = false;
  for (ElementRecord& r : elements) {
    const ElProps* props = r.semantics.get();
    if (!props || props->live_bindings.empty()) continue;
    // This test comes before mut(), so a record whose bindings have no news keeps sharing its
    // properties. props is not used after mut(), which may replace the object it points to.
    if (std::none_of(props->live_bindings.begin(), props->live_bindings.end(), live_binding_may_change)) continue;
    // Bindings remember what they read, so the record takes its own copy of shared properties.
    std::vector<LiveBinding>& bindings = r.semantics.mut().live_bindings;
    for (LiveBinding& b : bindings) {
      const LatchOutcome o = live_binding_sample(b, now);
      interpolating = interpolating || o.interpolating;
      if (o.kind == LatchKind::Unchanged) continue;
      Apply{scene, r, b, o}.run();
    }
  }
  latch.mode = interpolating ? latch_state::kActive : latch_state::kIdle;
  latch.dirty = latch.dirty != 0 || interpolating ? 1 : 0;
  return interpolating;
}

void live_bindings_carry(ElementRecord& now, const ElementRecord& before) {
  const ElProps* was = before.semantics.get();
  const ElProps* is = now.semantics.get();
  if (!was || !is || was->live_bindings.empty() || is->live_bindings.empty()) return;
  // Shared properties already hold the same bindings and their memory; mut() would only split
  // them.
  if (now.semantics.shares_with(before.semantics)) return;
  for (LiveBinding& b : now.semantics.mut().live_bindings) {
    // A binding that has latched a value keeps its own memory. For the others the first old
    // binding with the same value and property wins. The four fields go together: a seen version
    // without its motion would make the value look read while current is still empty.
    if (b.previous) continue;
    for (const LiveBinding& old : was->live_bindings) {
      if (old.live != b.live || old.target != b.target) continue;
      b.seen = old.seen;
      b.current = old.current;
      b.previous = old.previous;
      b.interpolation_start = old.interpolation_start;
      break;
    }
  }
}

namespace {

// The same targets that retain_color writes to the record, so their latched value would be lost
// along with the old record.
bool is_color_target(LiveTarget t) {
  switch (t) {
    case LiveTarget::FillColor:
    case LiveTarget::TextColor:
    case LiveTarget::BorderColor:
    case LiveTarget::ShadowColor:
    case LiveTarget::GradientStart:
    case LiveTarget::GradientEnd: return true;
    default: return false;
  }
}

// Copies what the latch keeps of one colour target from `from` into `to`, writing (and so
// unsharing a part) only when the colour differs.
void copy_latched_color(LiveTarget t, const ElementRecord& from, ElementRecord& to) {
  switch (t) {
    case LiveTarget::FillColor: to.visual.background = from.visual.background; break;
    case LiveTarget::BorderColor: {
      // A missing border counts as one with the default colour, so two records without borders
      // compare equal and no border is created.
      const Color c = from.visual.border.has() ? from.visual.border.get()->color : Border{}.color;
      const Color was = to.visual.border.has() ? to.visual.border.get()->color : Border{}.color;
      if (!(c == was)) to.visual.border.mut().color = c;
      break;
    }
    case LiveTarget::TextColor:
      if (from.text.has() && to.text.has() && !(to.text.get()->color == from.text.get()->color))
        to.text.mut().color = from.text.get()->color;
      break;
    case LiveTarget::ShadowColor: {
      const Decoration* a = from.visual.decoration.get();
      const Decoration* b = to.visual.decoration.get();
      // Both records need a shadow: a build that dropped its shadow does not get one back.
      if (a && b && !a->shadows.empty() && !b->shadows.empty() && !(a->shadows[0].color == b->shadows[0].color))
        to.visual.decoration.mut().shadows[0].color = a->shadows[0].color;
      break;
    }
    case LiveTarget::GradientStart:
    case LiveTarget::GradientEnd: {
      const size_t k = t == LiveTarget::GradientStart ? 0 : 1;
      const Decoration* a = from.visual.decoration.get();
      const Decoration* b = to.visual.decoration.get();
      if (a && b && a->vertical_gradient && b->vertical_gradient &&
          !((*a->vertical_gradient)[k] == (*b->vertical_gradient)[k]))
        (*to.visual.decoration.mut().vertical_gradient)[k] = (*a->vertical_gradient)[k];
      break;
    }
    default: break;
  }
}

}  // namespace

void live_bindings_survive(motion::MotionScene& scene, ElementRecord& now, const ElementRecord& before) {
  const ElProps* was = before.semantics.get();
  if (!was || was->live_bindings.empty()) return;
  const ElProps* is = now.semantics.get();
  // A static empty list lets kept be a reference in both cases, so no list is copied.
  static const std::vector<LiveBinding> kNone;
  const std::vector<LiveBinding>& kept = is ? is->live_bindings : kNone;
  for (const LiveBinding& b : kept) {
    if (!is_color_target(b.target)) continue;
    // The value must match as well as the property: a property now bound to another value keeps
    // its built colour here.
    const bool matched = std::any_of(was->live_bindings.begin(), was->live_bindings.end(),
                                     [&](const LiveBinding& o) { return o.live == b.live && o.target == b.target; });
    if (matched) copy_latched_color(b.target, before, now);
  }
  const motion::NodeId id{now.node_id};
  for (const LiveBinding& o : was->live_bindings) {
    // Compared by target alone: if the property is now bound to another value, that binding drives
    // it and nothing is undone.
    if (std::any_of(kept.begin(), kept.end(), [&](const LiveBinding& b) { return b.target == o.target; })) continue;
    switch (o.target) {
      case LiveTarget::Offset:
        motion::prop_set_vec2(scene, id, PropId::Offset, ValueKind::Position, {0, 0});
        break;
      case LiveTarget::Scale: motion::prop_set_f32(scene, id, PropId::Scale, ValueKind::Factor, 1.0f); break;
      case LiveTarget::Trim:
        // Trim is undone by removing its track instead of setting a neutral value; with no track
        // there is nothing to undo.
        if (const std::optional<uint32_t> t = motion::store_find_track(scene.store, id, PropId::Trim)) {
          motion::store_take_node_tracks(scene.store, id, *t);
          motion::store_remove_track(scene.store, *t);
        }
        break;
      default: break;
    }
  }
}

}  // namespace zarn
