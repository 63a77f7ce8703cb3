/*
 * Advances the scroll offsets of all viewports by one frame. For each viewport that is not
 * exit-masked the horizontal axis goes first, then the vertical one, and an axis the touch capture
 * owns skips its ordinary step. The vertical step reads the fling velocity the horizontal step
 * left behind, and is enclosed by the stick-to-bottom calls that share one `StickFrame`. Viewport
 * indices and, while no virtual stack exists, their maximum offsets are cached in the runtime
 * under the table's stamp.
 */
#include "zarn/src/runtime/scroll/offsets.h"

#include <cmath>

#include "zarn/src/runtime/scroll/bottom.h"
#include "zarn/src/runtime/scroll/offset_bounds.h"
#include "zarn/src/runtime/scroll/spring_solve.h"

namespace zarn {

namespace {

// The exact result of an exponential decay over the step: the velocity becomes v * decay and the
// distance covered is v * gain / kFlingDecay, so the path does not depend on how time is cut into
// frames.
struct FlingFactors {
  float decay = 1;  // velocity factor of the step
  float gain = 0;   // 1 - decay
};

motion::Spring spring_of(const ScrollState& s) {
  return s.custom_spring.value_or(kDefaultScrollSpring);
}

// The touch capture's tick for one axis: answers whether it owned the axis, and whether it moves.
bool touch_tick(ScrollRuntime& rt, const ScrollTables& t, PointerState* pointer, uint64_t node,
                double max_offset, float dt, uint8_t axis, bool& moving) {
  const ScrollActionList actions =
      touch_scroll_capture_step(rt.touch, touch_event::FrameTick{node, max_offset, dt, axis});
  const uint8_t r = scroll_action_apply(rt, t, pointer, actions);
  if (r == kNoTickAction) return false;
  moving = moving || r == 1;
  return true;
}

void horizontal_step(ScrollState& s, double xend, float dt, FlingFactors ff, bool& moving) {
  s.x_max_offset = scroll_max_bound(xend);
  if (s.x_animating) {
    const double target = scroll_clamp_offset(s.x_anim_target, s.x_max_offset);
    const motion::Spring sp = spring_of(s);
    const SpringSample n =
        spring_solve(sp.duration, sp.bounce, float(s.x_offset - target), s.x_anim_velocity, 0, dt);
    // Both speed and distance must be small to end the animation; a spring that crosses its target
    // fast is near it but not at rest.
    if (std::fabs(n.velocity) >= kAnimationRestSpeed ||
        std::fabs(n.position) >= kAnimationRestDistance) {
      s.x_offset = target + double(n.position);
      s.x_anim_velocity = n.velocity;
      moving = true;
    } else {
      s.x_offset = target;
      s.x_animating = false;
    }
  } else if (const float v = s.x_fling_velocity; std::fabs(v) > kFlingStopSpeed) {
    const double p = s.x_offset + double(ff.gain * v / kFlingDecay);
    // Reaching an end kills the fling. `p` may lie outside the range here; the clamp at the end of
    // the function brings it back.
    s.x_fling_velocity = p >= s.x_max_offset || p <= 0.0 ? 0.0f : v * ff.decay;
    s.x_offset = p;
    moving = true;
  } else {
    s.x_fling_velocity = 0;
  }
  s.x_offset = scroll_clamp_offset(s.x_offset, s.x_max_offset);
}

void vertical_step(ScrollRuntime& rt, const ScrollTables& t, uint32_t v, ScrollState& s,
                   const StickFrame& f, float dt, float ft, FlingFactors ff, bool& moving) {
  // Needs the horizontal step to have run, since it passes on the velocity that step left.
  scroll_state_apply(s, scroll_event::FrameMoved{s.x_fling_velocity});
  s.max_offset = f.has_end ? scroll_max_bound(f.end) : 0.0;
  if (const auto* fl = std::get_if<scroll_mode::Fling>(&s.mode.kind)) {
    const float vel = fl->fling_velocity;
    if (std::fabs(vel) > kFlingStopSpeed) {
      s.offset += double(ff.gain * vel / kFlingDecay);
      // A fling that reaches or crosses an end stops there.
      if (s.offset > 0.0 && s.offset < s.max_offset) {
        scroll_set_fling(s, vel * ff.decay);
      } else {
        scroll_set_free(s);
      }
      moving = true;
    } else {
      scroll_set_free(s);
    }
  } else if (scroll_animating(s)) {
    moving = scroll_animation_step(s, dt) || moving;
  } else if (scroll_pinned(s)) {
    stick_follow_end(s, f, scroll_setting_of(t.elements[v]));
  }
  // The clamp comes before the closing stick step, which therefore sees an offset inside the
  // range.
  s.offset = scroll_clamp_offset(s.offset, s.max_offset);
  moving = stick_after_step(rt, t, v, &s, f, ft) || moving;
}

// The table's viewports, found once per table; their ends too while no virtual stack moves them.
const ViewportEnds& viewport_ends_of(ScrollRuntime& rt, const ScrollTables& t) {
  // A table without a stamp is never current, so its viewports are searched again on each call and
  // its ends are not kept.
  ViewportEnds& e = rt.viewport_ends;
  const bool current = t.table_stamp && e.stamp == t.table_stamp && e.count == t.elements.size();
  if (!current) {
    e = ViewportEnds{};
    if (t.viewports) {
      e.viewports = *t.viewports;
    } else {
      // A record without props reads the default setting, which is no viewport.
      for (uint32_t v = 0; !t.no_viewports && v < t.elements.size(); ++v)
        if (t.elements[v].semantics.get() && is_scroll_viewport(t.elements[v])) e.viewports.push_back(v);
    }
    e.stamp = t.table_stamp;
    // With an unchanged table only the ends can be out of date: they are rebuilt or dropped when
    // the stacks went from none to some or back, and the viewport list stays.
    e.count = t.elements.size();
  } else if (e.ends_kept == rt.stacks.empty()) {
    return e;
  }
  e.ends_kept = rt.stacks.empty() && t.table_stamp.has_value();
  e.ends.clear();
  e.x_ends.clear();
  if (!e.ends_kept) return e;
  for (uint32_t v : e.viewports) {
    e.ends.push_back(viewport_max_offset(rt, t, v));
    e.x_ends.push_back(viewport_x_max_offset(t, v));
  }
  return e;
}

}  // namespace

bool scroll_animation_step(ScrollState& s, float dt) {
  const auto* a = std::get_if<scroll_mode::Animating>(&s.mode.kind);
  if (!a) return false;
  // An animation to the end reads the maximum anew on each step, so it follows content that grows
  // meanwhile; a fixed target is only clamped.
  const double target = a->anim_target_kind == kAnimateToEnd
                            ? s.max_offset
                            : scroll_clamp_offset(a->anim_target, s.max_offset);
  // At the end with a target at or beyond it there is nothing left to travel, so leftover velocity
  // is dropped.
  if (s.offset >= s.max_offset && target >= s.max_offset) {
    s.offset = s.max_offset;
    scroll_set_free(s);
    return false;
  }
  const motion::Spring sp = spring_of(s);
  const SpringSample n =
      spring_solve(sp.duration, sp.bounce, float(s.offset - target), a->anim_velocity, 0, dt);
  if (std::fabs(n.position) < kAnimationRestDistance &&
      std::fabs(n.velocity) < kAnimationRestSpeed) {
    s.offset = target;
    scroll_set_free(s);
    return false;
  }
  s.offset = target + double(n.position);
  s.mode.kind = scroll_mode::Animating{a->anim_target_kind, a->anim_target, n.velocity};
  return true;
}

bool scroll_offsets_update(ScrollRuntime& rt, const ScrollTables& t, PointerState* pointer,
                           float dt) {
  // Taken and cleared before the early return, so that follow time never carries over to a later
  // frame.
  const float ft = rt.follow_time;
  rt.follow_time = 0;
  if (t.elements.empty()) return false;
  // Time never runs backwards; a step that is not a number advances nothing.
  if (!(dt >= 0.0f)) dt = 0.0f;
  FlingFactors ff;
  // With dt = 0 decay is 1 and gain is 0: a fling keeps its velocity and covers no distance.
  ff.decay = std::exp(-kFlingDecay * dt);
  ff.gain = 1.0f - ff.decay;
  bool moving = false;
  const ViewportEnds& ends = viewport_ends_of(rt, t);
  for (size_t k = 0; k < ends.viewports.size(); ++k) {
    const uint32_t v = ends.viewports[k];
    const ElementRecord& V = t.elements[v];
    if (scroll_exit_masked(t, v)) continue;
    const uint8_t axes = scroll_axes_of(V);
    auto found = rt.states.find(V.node_id);
    ScrollState* s = found == rt.states.end() ? nullptr : &found->second;

    if (axes != 0) {
      const double xend = ends.ends_kept ? ends.x_ends[k] : viewport_x_max_offset(t, v);
      // The touch tick must stand first in the condition: it runs even for a viewport that has no
      // scroll state yet.
      if (!touch_tick(rt, t, pointer, V.node_id, xend, dt, kAxisHorizontal, moving) && s) {
        horizontal_step(*s, xend, dt, ff, moving);
      }
    }
    // `axes` 0 is vertical only, 1 horizontal only, and other values have both.
    const bool has_end = axes != 1;
    const double end = !has_end ? 0.0 : ends.ends_kept ? ends.ends[k] : viewport_max_offset(rt, t, v);
    if (touch_tick(rt, t, pointer, V.node_id, end, dt, kAxisVertical, moving)) continue;
    const StickFrame f = stick_before_step(rt, t, v, s, end, has_end);
    if (s) vertical_step(rt, t, v, *s, f, dt, ft, ff, moving);
  }
  return moving;
}

}  // namespace zarn
