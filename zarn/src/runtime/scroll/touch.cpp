/*
 * Turns touch events into scroll actions and carries them out on the viewports' states.
 * `touch_scroll_capture_step` changes only the capture and returns actions; `scroll_action_apply`
 * looks up each action's viewport and moves its offset, velocity or mode. The loop closes in
 * `fling_step`, which feeds its outcome back to the capture so that a finished fling lets go of
 * the axis. Offsets grow against the touch's motion, except on a reversed horizontal axis.
 */
#include "zarn/src/runtime/scroll/touch.h"

#include <algorithm>
#include <cmath>

#include "zarn/src/runtime/records/pointer_state.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/scroll/offset_bounds.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"

namespace zarn {

namespace {

using namespace touch_event;

bool held(const TouchScrollCapture& c) {
  return c.mode == CaptureMode::Pressed || c.mode == CaptureMode::Dragging;
}

ScrollAction stop(ScrollActionKind kind, uint64_t viewport) {
  ScrollAction a;
  a.kind = kind;
  a.axis = kind == ScrollActionKind::StopHorizontal ? kAxisHorizontal : kAxisVertical;
  a.viewport = viewport;
  return a;
}

void take(TouchScrollCapture& c, CaptureMode mode, uint8_t axis, const TouchCandidate& at) {
  c.mode = mode;
  c.axis = axis;
  c.viewport = at.viewport;
  c.captured_offset = at.offset;
}

// References into a `ScrollState`: writing through them changes the state, so they must not
// outlive it.
struct AxisRef {
  double& offset;
  double& max_offset;
};

AxisRef axis_of(ScrollState& s, uint8_t axis) {
  if (axis == kAxisHorizontal) return {s.x_offset, s.x_max_offset};
  return {s.offset, s.max_offset};
}

// A touch that scrolls content no longer presses what it started on, unless that element drags
// itself.
void cancel_press(const ScrollTables& t, PointerState* pointer, uint64_t viewport) {
  if (!pointer || t.elements.empty()) return;
  PointerPress* press = pressing(*pointer);
  if (!press) return;
  std::optional<uint32_t> e = element_with_path(t, press->key);
  if (!e) return;
  // The walk starts at the parent, so a press on the viewport element itself stays, as does one on
  // an element outside this viewport.
  for (std::optional<uint32_t> p = parent_index(t, *e); p; p = parent_index(t, *p)) {
    if (t.elements[*p].node_id != viewport) continue;
    if (!record_handlers(t.elements[*e]).on_drag) {
      press->outside = PressOutside::NotTracked;
      press->is_double = false;
    }
    return;
  }
}

// One fling step of an axis: a decay inside the bounds, a critically damped return beyond one.
// Answers whether the axis still moves.
bool fling_step(ScrollRuntime& rt, ScrollState& s, const ScrollAction& a) {
  const float dt = a.amount;
  AxisRef ax = axis_of(s, a.axis);
  const double m = scroll_max_bound(a.value);
  ax.max_offset = m;
  float v = 0;
  // The horizontal velocity has its own field, while the vertical one lives in the mode and is 0
  // unless that mode is `Fling`. An axis past its end still springs back from a velocity of 0.
  if (a.axis == kAxisHorizontal) {
    v = s.x_fling_velocity;
  } else if (const auto* f = std::get_if<scroll_mode::Fling>(&s.mode.kind)) {
    v = f->fling_velocity;
  }
  scroll_state_apply(s, scroll_event::MotionSet{std::fabs(v) > 1.0f});
  const double p = std::isfinite(ax.offset) ? ax.offset : 0.0;
  const double c = std::min(std::max(p, 0.0), m);
  double p2 = p;
  float v2 = 0;
  // Exact decay over `dt`, so the frame rate does not alter the path: 1000 px/s travels about 1000
  // / 2.002 = 499.5 px in all.
  if (p == c) {
    const float e = std::exp(-kFlingDecay * dt);
    p2 = p + double((1.0f - e) * v / kFlingDecay);
    v2 = e * v;
  } else {
    // `x0` is the signed distance past the nearest bound: at offset -20 with a maximum of 100, `c`
    // is 0 and `x0` is -20.
    const double x0 = p - c;
    const double b = kSpringBackRate * x0 + double(v);
    const double e = std::exp(-kSpringBackRate * double(dt));
    p2 = (x0 + b * double(dt)) * e + c;
    v2 = float((double(v) - kSpringBackRate * b * double(dt)) * e);
    // The return only approaches the bound, so it is snapped there once close and slow; otherwise
    // the axis would count as moving for many more frames.
    if (std::fabs(p2 - c) < 0.1 && std::fabs(v2) < 1.0f) {
      p2 = c;
      v2 = 0;
    }
  }
  // Not clamped: a fling may cross an end within a step and returns on the following ones.
  ax.offset = p2;
  if (a.axis == kAxisHorizontal) {
    s.x_fling_velocity = v2;
  } else if (v2 == 0.0f) {
    scroll_state_apply(s, scroll_event::Release{});
  } else {
    scroll_set_fling(s, v2);
  }
  // Being past an end counts as moving even at low speed, or the capture would be dropped before
  // the spring-back is over.
  const bool moving = std::fabs(v2) > 1.0f || p2 < 0.0 || p2 > m;
  const ScrollActionList none = touch_scroll_capture_step(rt.touch, FlingResult{moving});
  (void)none;  // a fling result asks for no actions
  return moving;
}

}  // namespace

// The sign is kept and the stretch flattens out: 100 px past an end shows about 46.5 px, 1000 px
// about 194.
double rubber_band(double o) {
  return kRubberBandFactor * o / (kRubberBandFactor * std::fabs(o) / kRubberBandLimit + 1.0);
}

ScrollActionList touch_scroll_capture_step(TouchScrollCapture& c, const TouchScrollEvent& event) {
  ScrollActionList out;
  if (const auto* e = std::get_if<TouchDown>(&event)) {
    // A horizontal axis that is still captured, even while flinging, is caught again by a new
    // touch on the same viewport. In other cases a vertical candidate comes first.
    if (c.mode != CaptureMode::None && c.axis == kAxisHorizontal && e->horizontal &&
        e->horizontal->viewport == c.viewport) {
      take(c, CaptureMode::Pressed, kAxisHorizontal, *e->horizontal);
      scroll_action_push(out, stop(ScrollActionKind::StopHorizontal, e->horizontal->viewport));
      if (e->vertical) scroll_action_push(out, stop(ScrollActionKind::StopVertical, e->vertical->viewport));
    } else if (e->vertical) {
      take(c, CaptureMode::Pressed, kAxisVertical, *e->vertical);
      if (e->horizontal) scroll_action_push(out, stop(ScrollActionKind::StopHorizontal, e->horizontal->viewport));
      scroll_action_push(out, stop(ScrollActionKind::StopVertical, e->vertical->viewport));
    } else if (e->horizontal) {
      // Stops the fling but captures nothing; the axis is taken only if `DragDecide` reports a
      // horizontal drag.
      scroll_action_push(out, stop(ScrollActionKind::StopHorizontal, e->horizontal->viewport));
    }
  } else if (const auto* e = std::get_if<DragDecide>(&event)) {
    if (e->horizontal_drag && e->horizontal) {
      take(c, CaptureMode::Dragging, kAxisHorizontal, *e->horizontal);
    } else if (c.mode == CaptureMode::None) {
    } else if (!e->vertical) {
      if (c.axis == kAxisHorizontal) c.mode = CaptureMode::Released;
    } else {
      // A vertical hold keeps the offset saved when it was taken, so its drag base does not jump
      // when dragging starts.
      const bool keep = held(c) && c.axis == kAxisVertical;
      const double base = keep ? c.captured_offset : e->vertical->offset;
      take(c, CaptureMode::Dragging, kAxisVertical, {e->vertical->viewport, base});
    }
  } else if (const auto* e = std::get_if<TouchRelease>(&event)) {
    if (c.mode != CaptureMode::None) {
      // Released even without a velocity: the following ticks become fling steps, which bring an
      // overstretched axis back.
      c.mode = CaptureMode::Released;
      if (e->velocity && e->viewport == c.viewport) {
        scroll_action_push(out, {ScrollActionKind::FlingStart, c.axis, *e->velocity, c.viewport, 0});
      }
    }
  } else if (const auto* e = std::get_if<DragMove>(&event)) {
    if (c.mode == CaptureMode::Dragging && e->viewport == c.viewport) {
      scroll_action_push(out, {ScrollActionKind::DragTo, c.axis, e->distance, c.viewport, c.captured_offset});
    }
  } else if (const auto* e = std::get_if<FrameTick>(&event)) {
    // Ticks arrive for other viewports and axes too; only the captured one yields an action.
    if (e->viewport == c.viewport && e->axis == c.axis) {
      if (held(c)) {
        scroll_action_push(out, {ScrollActionKind::HoldTick, c.axis, 0, c.viewport, e->max_offset});
      } else if (c.mode == CaptureMode::Released) {
        scroll_action_push(out, {ScrollActionKind::FlingStep, c.axis, e->dt, c.viewport, e->max_offset});
      }
    }
  } else if (const auto* e = std::get_if<FlingResult>(&event)) {
    // Only a released capture is cleared, so a late result cannot drop a touch that is pressed or
    // dragging.
    if (c.mode == CaptureMode::Released && !e->moving) c.mode = CaptureMode::None;
  }
  return out;
}

uint8_t scroll_action_apply(ScrollRuntime& rt, const ScrollTables& t, PointerState* pointer,
                            const ScrollActionList& actions) {
  uint8_t result = kNoTickAction;
  for (size_t i = 0; i < actions.size(); ++i) {
    const ScrollAction& a = actions[i];
    auto it = rt.states.find(a.viewport);
    if (it == rt.states.end()) continue;
    ScrollState& s = it->second;
    switch (a.kind) {
      case ScrollActionKind::StopVertical:
        scroll_state_apply(s, scroll_event::Release{});
        break;
      case ScrollActionKind::StopHorizontal:
        s.x_fling_velocity = 0;
        break;
      case ScrollActionKind::FlingStart: {
        // NaN is tested first because `std::clamp` would let it through; an infinite velocity
        // becomes the limit.
        const float v = std::isnan(a.amount)
                            ? 0.0f
                            : std::clamp(a.amount, -kFlingVelocityLimit, kFlingVelocityLimit);
        if (a.axis == kAxisHorizontal) {
          s.x_fling_velocity = s.x_reversed ? v : -v;
        } else {
          scroll_set_fling(s, -v);
        }
        break;
      }
      case ScrollActionKind::DragTo: {
        AxisRef ax = axis_of(s, a.axis);
        const double d = std::isfinite(a.amount) ? double(a.amount) : 0.0;
        const double base = std::isfinite(a.value) ? a.value : 0.0;
        // A captured offset of 30 and a drag of 130 give -100. If the clamp answers 0, the axis is
        // set to about -46.5, the overshoot being softened by `rubber_band`.
        const double raw = a.axis == kAxisHorizontal && s.x_reversed ? base + d : base - d;
        const double c = scroll_clamp_offset(raw, ax.max_offset);
        ax.offset = c + rubber_band(raw - c);
        // Only a vertical drag touches the mode, which belongs to the vertical axis.
        if (a.axis == kAxisVertical) scroll_set_free(s);
        scroll_state_apply(s, scroll_event::InputMoved{});
        cancel_press(t, pointer, a.viewport);
        break;
      }
      case ScrollActionKind::HoldTick:
        // Refreshes the bound while the touch is held, as the next `DragTo` clamps against it.
        axis_of(s, a.axis).max_offset = scroll_max_bound(a.value);
        scroll_state_apply(s, scroll_event::MotionStarted{});
        result = 0;
        break;
      case ScrollActionKind::FlingStep:
        result = fling_step(rt, s, a) ? 1 : 0;
        break;
    }
  }
  return result;
}

}  // namespace zarn
