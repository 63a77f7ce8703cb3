/*
 * Turns wheel events into scrolling, or queues them for elements with wheel handlers. Events are
 * grouped into sequences, and each sequence gets a latch that says whether it scrolls vertically,
 * scrolls one horizontal viewport or is claimed. wheel_input updates the sequence first, then
 * either scrolls at once through wheel_scroll or queues the event with its sequence number. Two
 * numbers are kept because queued wheels can lag behind: wheel_input_sequence belongs to the
 * newest input, wheel_sequence to the latch. fling_start stands apart from sequences and gives a
 * viewport a velocity.
 */
#include "zarn/src/runtime/input/wheel.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "zarn-base/src/number_text.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/hover.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/runtime/records/pointer_state.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/input/trackpad.h"
#include "zarn/src/runtime/scroll/offset_bounds.h"
#include "zarn/src/runtime/scroll/scroll_tables.h"

namespace zarn {

namespace {

constexpr double kWheelPause = 0.1;      // s between plain wheel clicks of one sequence
constexpr double kGesturePause = 1.0;    // s without events inside a trackpad gesture
constexpr double kResumeWindow = 0.05;   // s in which an ended gesture may resume

// The topmost viewport of the axis under the point.
std::optional<uint32_t> viewport_under(const InputTables& t, Point p, bool horizontal) {
  for (size_t i = t.elements.size(); i-- > 0;) {
    const ElementRecord& r = t.elements[i];
    if (!(horizontal ? is_horizontal_viewport(r) : is_vertical_viewport(r))) continue;
    if (takes_input(t, uint32_t(i)) && element_hit_contains(t, uint32_t(i), p)) return uint32_t(i);
  }
  return std::nullopt;
}

// The index comes from a search of the input tables but is used on the build's elements, so both
// must list the elements in the same order.
ScrollState* state_of(const InputView& iv, uint32_t e) {
  auto it = iv.build.scroll.states.find(iv.build.elements[e].node_id);
  return it == iv.build.scroll.states.end() ? nullptr : &it->second;
}

// Without a sequence, any queued wheel counts.
bool wheel_queued(const InputView& iv, std::optional<uint32_t> sequence = std::nullopt) {
  return std::any_of(iv.input.interactions.begin(), iv.input.interactions.end(), [&](const InteractionEntry& e) {
    const auto* w = e.interaction.get_if<interaction::Wheel>();
    return w && (!sequence || w->sequence == *sequence);
  });
}

void trace(const InputView& iv, const char* label, float v) {
  if (!iv.input.trace.active()) return;
  std::string line = label;
  append_shortest_text(line, v);
  trace_log_push(iv.input.trace.log, std::move(line));
}

// What every scrolling input does first.
void input_side_effects(const InputView& iv, bool vertical) {
  hover_guard_input(iv);
  if (vertical) {
    iv.build.scroll.holds.anchors.clear();
    iv.build.scroll.holds.reveals.clear();
  }
  iv.tooltip_input(std::nullopt);
}

// A press inside the scrolled viewport is no longer a click, unless its element drags itself.
void press_cancel(const InputView& iv, uint32_t viewport) {
  PointerPress* press = pressing(iv.input.pointer);
  if (!press) return;
  const auto& el = iv.build.elements;
  auto e = std::find_if(el.begin(), el.end(), [&](const ElementRecord& r) { return r.key_path == press->key; });
  if (e == el.end()) return;
  const uint64_t id = el[viewport].node_id;
  // Starts at the parent, so a press on the viewport element itself keeps its click. The drag test
  // below asks the pressed element, not the viewport.
  for (std::optional<uint64_t> a = e->parent; a && *a < el.size(); a = el[*a].parent) {
    if (el[*a].node_id != id) continue;
    if (!record_handlers(*e).on_drag) {
      press->outside = PressOutside::NotTracked;
      press->is_double = false;
    }
    return;
  }
}

void scroll_horizontal(const InputView& iv, uint32_t v, float dx) {
  ScrollState* s = state_of(iv, v);
  if (!s) return;
  const double before = s->x_offset;
  // With an offset of 100 and a dx of -30 this gives 130, or 70 when reversed, before clamping.
  const double moved = s->x_reversed ? s->x_offset + dx : s->x_offset - dx;
  s->x_offset = scroll_clamp_offset(moved, s->x_max_offset);
  // The wheel takes over from a running fling or animation, which would otherwise go on moving the
  // offset.
  s->x_fling_velocity = 0;
  s->x_animating = false;
  scroll_state_apply(*s, scroll_event::InputMoved{});
  trace(iv, "wheel-x ", dx);
  // A wheel against the end of the range moves nothing and so leaves the press a click.
  if (s->x_offset != before) press_cancel(iv, v);
}

// A pause, an ended gesture, or a zero delta on the latched axis starts a new sequence; while a
// wheel of the old one is still queued, its latch stays for it.
void sequence_update(const InputView& iv, bool queued, double now, float dx, float dy) {
  // The stored phase is 0 for plain wheel clicks, 1 inside a gesture, 2 inside a resumed one and 3
  // after an end.
  PointerState& p = iv.input.pointer;
  const bool latched_here = p.wheel_sequence == p.wheel_input_sequence;
  bool fresh = false;
  if (p.wheel_phase == 3) {
    fresh = true;
  } else if (p.wheel_phase == 1 || p.wheel_phase == 2) {
    fresh = now - p.wheel_phase_time > kGesturePause;
  } else {
    // Plain clicks at 0, 0.08 and 0.25 s make two sequences, since the last gap of 0.17 s exceeds
    // the pause. The zero-delta tests apply only while the latch belongs to the current input.
    fresh = !p.wheel_last_known || now - p.wheel_last_time > kWheelPause ||
            (latched_here && p.wheel_latch.kind == WheelLatch::Kind::Vertical && dy == 0) ||
            (latched_here && p.wheel_latch.kind == WheelLatch::Kind::Horizontal && dx == 0);
  }
  if (fresh) {
    p.wheel_counter += 1;
    p.wheel_input_sequence = p.wheel_counter;
    if (!queued) {
      p.wheel_sequence = p.wheel_counter;
      p.wheel_latch = WheelLatch{};
    }
    // Whatever the phase was, a fresh sequence from here counts as plain wheel; a new gesture is
    // opened by phase_began instead.
    p.wheel_phase = 0;
    p.wheel_last_known = true;
    p.wheel_last_time = now;
  } else if (p.wheel_phase == 0) {
    p.wheel_last_time = now;
  } else {
    p.wheel_phase_time = now;
  }
}

void phase_began(const InputView& iv, double now) {
  PointerState& p = iv.input.pointer;
  const bool latched = p.wheel_sequence == p.wheel_input_sequence && p.wheel_latch.kind != WheelLatch::Kind::NoLatch;
  const bool found = latched || wheel_queued(iv, p.wheel_input_sequence);
  // Resuming keeps the sequence number and so its latch, which lets the follow-up of a gesture
  // scroll the same way. It needs a latch or a queued wheel to carry on, and a gesture that was
  // itself resumed cannot resume again.
  if (p.wheel_phase == 3 && p.wheel_phase_flag != 2 && found && now - p.wheel_phase_time <= kResumeWindow) {
    p.wheel_phase = 2;
    p.wheel_phase_time = now;
    return;
  }
  p.wheel_counter += 1;
  p.wheel_input_sequence = p.wheel_counter;
  p.wheel_phase = 1;
  if (!wheel_queued(iv)) {
    p.wheel_sequence = p.wheel_counter;
    p.wheel_latch = WheelLatch{};
  }
  p.wheel_phase_time = now;
}

// The elements under the point that take wheels, innermost first, up to the first viewport.
std::vector<std::string> wheel_targets(const InputTables& t, Point p) {
  const std::optional<uint32_t> under = pointer_target_under(t, p);
  std::vector<std::string> out;
  for (std::optional<uint32_t> e = under; e; e = element_parent(t, *e)) {
    if (!takes_input(t, *e)) break;
    const ElementRecord& r = t.elements[*e];
    if (record_handlers(r).on_wheel) out.push_back(r.key_path);
    // Tested after the push, so the viewport's own handler is still offered the wheel but its
    // ancestors are not.
    if (is_scroll_viewport(r)) break;
  }
  return out;
}

}  // namespace

void wheel_input(const InputView& iv, const WheelEvent& e) {
  // A delta that is no number would carry into the offsets.
  if (!std::isfinite(e.dx) || !std::isfinite(e.dy)) return;
  PointerState& p = iv.input.pointer;
  // Must come before sequence_update, which would take a delta arriving after an ended gesture for
  // a plain wheel.
  if (e.phase == 0) phase_began(iv, iv.clock_now());
  const double now = iv.clock_now();
  if (e.dx != 0 || e.dy != 0) {
    iv.tooltip_input(std::nullopt);
    iv.build.scroll.holds.anchors.clear();
    iv.build.scroll.holds.reveals.clear();
    sequence_update(iv, wheel_queued(iv), now, e.dx, e.dy);
  }
  // An empty event in mid-gesture tells nobody anything; an empty first or last one goes on, so
  // that handlers can see the gesture's bounds.
  if (e.dx == 0 && e.dy == 0 && e.phase == 1) return;
  const uint32_t s = p.wheel_input_sequence;
  const bool queued_here = wheel_queued(iv, s);
  const bool latched = p.wheel_sequence == s;
  const auto kind = p.wheel_latch.kind;
  bool scroll_now = false;
  interaction::Wheel w;
  // Once latched to an axis, the sequence scrolls without asking handlers again. A wheel of the
  // same sequence still in the queue forbids that, as this one would overtake it.
  if (latched && (kind == WheelLatch::Kind::Vertical || kind == WheelLatch::Kind::Horizontal) && !queued_here) {
    scroll_now = true;
  } else if (!(latched && kind == WheelLatch::Kind::Claimed)) {
    // Not reached for a claimed sequence, whose wheels are queued with an empty candidate list.
    w.candidates = wheel_targets(iv.tables(), e.at);
    scroll_now = w.candidates.empty() && !queued_here;
  }
  if (scroll_now) {
    wheel_scroll(iv, s, e.at, e.dx, e.dy);
  } else {
    w.dx = e.dx;
    w.dy = e.dy;
    w.x = e.at.x;
    w.y = e.at.y;
    w.phase = e.phase;
    w.modifiers = e.modifiers;
    w.momentum = p.wheel_phase == 2 || (p.wheel_phase == 3 && p.wheel_phase_flag == 2);
    w.pixel_deltas = e.pixels;
    w.sequence = s;
    push_interaction(iv.input.interactions, std::move(w));
  }
  // Marked last, so the closing event is still handled as part of its gesture. The phase that
  // ended is remembered for the resume test and the momentum flag, and a second end does not
  // overwrite it.
  if (e.phase == 2) {
    if (p.wheel_phase != 3) p.wheel_phase_flag = p.wheel_phase;
    p.wheel_phase = 3;
    p.wheel_phase_time = now;
  }
}

void wheel_scroll(const InputView& iv, uint32_t sequence, Point at, float dx, float dy) {
  if ((dx == 0 && dy == 0) || !std::isfinite(dx) || !std::isfinite(dy)) return;
  PointerState& p = iv.input.pointer;
  using Kind = WheelLatch::Kind;
  bool decide = true;
  // A wheel from another sequence brings its own number and starts with no latch, so its axis is
  // decided here.
  if (sequence != p.wheel_sequence) {
    p.wheel_sequence = sequence;
    p.wheel_latch = WheelLatch{};
  } else if (p.wheel_latch.kind == Kind::Vertical || p.wheel_latch.kind == Kind::Horizontal) {
    const float d = p.wheel_latch.kind == Kind::Vertical ? dy : dx;
    // A plain wheel may change axis when its latched delta is zero. Inside a gesture the latch
    // holds: latched vertically, a dx of 12 with a dy of 0 scrolls nothing.
    decide = d == 0 && (p.wheel_phase == 0 || (p.wheel_phase == 3 && p.wheel_phase_flag == 0));
  }
  if (decide) {
    std::optional<uint32_t> h;
    // Horizontal needs both the larger delta and a viewport under the point; ties and misses latch
    // vertically.
    if (std::fabs(dx) > std::fabs(dy)) h = viewport_under(iv.tables(), at, true);
    p.wheel_latch = WheelLatch{};
    if (h) {
      p.wheel_latch.kind = Kind::Horizontal;
      p.wheel_latch.node = iv.build.elements[*h].node_id;
    } else {
      p.wheel_latch.kind = Kind::Vertical;
    }
  }
  if (p.wheel_latch.kind == Kind::Vertical) {
    if (dy != 0) wheel_scroll_vertical(iv, at, dy);
    return;
  }
  if (dx == 0) return;
  input_side_effects(iv, false);
  const InputTables t = iv.tables();
  std::optional<uint32_t> v;
  // The latched viewport keeps scrolling even after the pointer has left it. If it is gone or
  // takes no input, the one now under the point stands in.
  for (uint32_t i = 0; i < t.elements.size() && !v; ++i)
    if (t.elements[i].node_id == p.wheel_latch.node && is_horizontal_viewport(t.elements[i]) && takes_input(t, i)) v = i;
  if (!v) v = viewport_under(t, at, true);
  if (v) scroll_horizontal(iv, *v, dx);
}

void wheel_scroll_vertical(const InputView& iv, Point at, float dy) {
  if (!std::isfinite(dy)) return;
  input_side_effects(iv, true);
  // A vertical latch names no viewport, so the one under the point is looked up for each event.
  const std::optional<uint32_t> v = viewport_under(iv.tables(), at, false);
  if (!v) return;
  ScrollState* s = state_of(iv, *v);
  if (!s) return;
  const double before = s->offset;
  s->offset = scroll_clamp_offset(s->offset - double(dy), s->max_offset);
  scroll_state_apply(*s, scroll_event::InputMoved{});
  // Runs on the new offset, so that a viewport set to stick to its end is judged by where the
  // wheel left it.
  scroll_state_at_end(*s, scroll_sticks_to_end(scroll_setting_of(iv.build.elements[*v])));
  trace(iv, "wheel ", dy);
  if (s->offset != before) press_cancel(iv, *v);
}

void fling_start(const InputView& iv, Point at, float vx, float vy) {
  if (!std::isfinite(vx) || !std::isfinite(vy)) return;
  std::optional<uint32_t> h;
  // A mainly sideways fling with no horizontal viewport under it falls through to the vertical
  // branch and uses vy alone.
  if (vx != 0 && std::fabs(vy) < std::fabs(vx)) h = viewport_under(iv.tables(), at, true);
  if (!h) {
    input_side_effects(iv, true);
    const std::optional<uint32_t> v = viewport_under(iv.tables(), at, false);
    ScrollState* s = v ? state_of(iv, *v) : nullptr;
    if (!s) return;
    scroll_set_fling(*s, -vy);
    scroll_state_apply(*s, scroll_event::MotionStarted{});
    trace(iv, "fling ", vy);
    if (vy != 0) press_cancel(iv, *v);
    return;
  }
  input_side_effects(iv, false);
  ScrollState* s = state_of(iv, *h);
  if (!s) return;
  // Same signs as in scroll_horizontal: a vx of 500 becomes -500, or stays 500 when reversed.
  s->x_fling_velocity = s->x_reversed ? vx : -vx;
  s->x_animating = false;
  trace(iv, "fling-x ", vx);
  press_cancel(iv, *h);
}

}  // namespace zarn
