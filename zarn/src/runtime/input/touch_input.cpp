/*
 * Follows one finger from touch-down to lift and turns it into pointer input or a touch scroll.
 * The touch begins as both: started announces the scroll candidates and also presses the pointer,
 * then the first move beyond the slop lets decide settle the mode. From then on moved feeds just
 * the chosen side, and ended closes the scroll capture, releases or cancels the press and clears
 * the hover. The touch state in the input carries mode, target and velocity between events, and
 * events from other fingers are dropped against it.
 */
#include "zarn/src/runtime/input/touch_input.h"

#include <cmath>
#include <optional>

#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/records/pointer_state.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/scroll/scroll_tables.h"
#include "zarn/src/runtime/scroll/touch.h"

namespace zarn {

namespace {

// The topmost scroll container of the axis under the point that has a scroll state.
std::optional<TouchCandidate> container_under(const InputView& iv, const InputTables& t, Point p, bool horizontal) {
  // Walks from the end of the table, where the topmost elements are.
  for (size_t i = t.elements.size(); i-- > 0;) {
    const ElementRecord& r = t.elements[i];
    if (!(horizontal ? is_horizontal_viewport(r) : is_vertical_viewport(r))) continue;
    if (!takes_input(t, uint32_t(i)) || !element_hit_contains(t, uint32_t(i), p)) continue;
    auto s = iv.build.scroll.states.find(r.node_id);
    // The topmost match settles the search: without a scroll state it yields nothing, and
    // containers beneath it are not tried.
    if (s == iv.build.scroll.states.end()) return std::nullopt;
    return TouchCandidate{r.node_id, horizontal ? s->second.x_offset : s->second.offset};
  }
  return std::nullopt;
}

void send(const InputView& iv, const TouchScrollEvent& e) {
  const ScrollActionList actions = touch_scroll_capture_step(iv.build.scroll.touch, e);
  (void)scroll_action_apply(iv.build.scroll, iv.scroll_tables(), &iv.input.pointer, actions);
}

// A press on an element that takes drags makes the touch pointer input, unless the element can
// also be dragged out of the window.
bool press_drags(const InputView& iv, const InputTables& t) {
  const PointerPress* press = pressing(iv.input.pointer);
  if (!press) return false;
  std::optional<uint32_t> e = element_index_for_key(t, press->key);
  if (!e) return false;
  const ElHandlers& h = record_handlers(t.elements[*e]);
  if (!h.on_drag) return false;
  return !(t.drag_out_enabled && h.drag_out_source);
}

void started(const InputView& iv, const TouchEvent& e, double now) {
  TouchState& s = iv.input.touch;
  if (s.mode != TouchMode::Free) return;  // one finger at a time
  InputTables t = iv.tables();
  const std::optional<TouchCandidate> h = container_under(iv, t, e.at, true);
  const std::optional<TouchCandidate> v = container_under(iv, t, e.at, false);
  send(iv, touch_event::TouchDown{h, v});
  // Taken again, so that the pointer works on tables read after the touch-down's scroll actions
  // were applied.
  t = iv.tables();
  pointer_move(iv.input, t, e.at, true);
  pointer_press(iv.input, t, e.at);
  s = TouchState{};
  s.mode = TouchMode::Undecided;
  // Until the mode is decided this is a mere flag for a vertical container under the finger; the
  // container's id waits in start_candidate, and decide stores the real target.
  s.target = v ? 1 : 0;
  s.start_candidate = v ? v->viewport : 0;
  s.finger = e.finger;
  s.start = e.at;
  s.last_time = now;
}

void decide(const InputView& iv, float dx, float dy) {
  TouchState& s = iv.input.touch;
  const InputTables t = iv.tables();
  // Tested before any scroll, so an element that drags keeps the touch even inside a scroll
  // container.
  if (press_drags(iv, t)) {
    s.mode = TouchMode::Pointer;
    return;
  }
  std::optional<TouchCandidate> h;
  // The search uses the start point, not the current one. A travel of 9 across and 3 down takes a
  // horizontal container if there is one, else the vertical one from the start, else pointer mode;
  // equal travel goes vertical.
  if (std::fabs(dx) > std::fabs(dy)) h = container_under(iv, t, s.start, true);
  std::optional<TouchCandidate> v;
  if (s.target != 0) {
    auto st = iv.build.scroll.states.find(s.start_candidate);
    // The offset is read afresh, as it may have changed since the finger went down.
    if (st != iv.build.scroll.states.end()) v = TouchCandidate{s.start_candidate, st->second.offset};
  }
  send(iv, touch_event::DragDecide{std::fabs(dx) > std::fabs(dy), h, v});
  if (h) {
    s.mode = TouchMode::Scroll;
    s.horizontal = true;
    s.target = h->viewport;
  } else if (s.target != 0) {
    s.mode = TouchMode::Scroll;
    s.target = s.start_candidate;
  } else {
    s.mode = TouchMode::Pointer;
  }
}

void moved(const InputView& iv, const TouchEvent& e, double now) {
  TouchState& s = iv.input.touch;
  if (s.mode == TouchMode::Free || e.finger != s.finger) return;
  const float dx = e.at.x - s.start.x, dy = e.at.y - s.start.y;
  // The travel must exceed the slop: (8, 0) stays undecided, while (6, 6), about 8.5 px, decides.
  if (s.mode == TouchMode::Undecided && std::hypot(dx, dy) > kTouchSlop) decide(iv, dx, dy);
  const float offset = s.horizontal ? dx : dy;
  // From 20 to 26 px in 0.01 s gives 600 px/s. Two events with the same time keep the former
  // velocity, which avoids a division by zero.
  if (now - s.last_time > 0) s.velocity = float((offset - s.last_offset) / (now - s.last_time));
  s.last_offset = offset;
  s.last_time = now;
  if (s.mode == TouchMode::Pointer) {
    pointer_move(iv.input, iv.tables(), e.at, true);
  } else if (s.mode == TouchMode::Scroll) {
    // The offset is the whole travel since the touch began, not the step since the last event.
    send(iv, touch_event::DragMove{s.target, offset});
  }
}

void ended(const InputView& iv, const TouchEvent& e, double now) {
  TouchState& s = iv.input.touch;
  if (s.mode == TouchMode::Free || e.finger != s.finger) return;
  const TouchState was = s;
  // Freed before anything else runs, so the early returns for a cancelled touch also leave room
  // for the next finger. The copy keeps what the release still needs.
  s.mode = TouchMode::Free;
  const bool cancelled = e.phase == FingerPhase::Cancelled;
  Point at = e.at;
  if (was.mode == TouchMode::Scroll) {
    // A lift 0.05 s after the last move passes the velocity on; after 0.2 s, or when cancelled,
    // the scroll is released with velocity 0.
    const bool recent = !cancelled && now - was.last_time < kTouchFlingWindow;
    send(iv, touch_event::TouchRelease{was.target, recent ? std::optional<float>(was.velocity) : std::optional<float>(0.0f)});
    if (cancelled) {
      pointer_cancel_all(iv.input, iv.tables());
      return;
    }
    // The pointer did not follow the finger during the scroll, so it is released where it was
    // pressed.
    at = was.start;
  } else {
    // True for a touch that never decided but began over a vertical container; such a touch is
    // released with velocity 0, others here with none.
    const bool scrolled_flag = was.mode == TouchMode::Undecided && was.target != 0;
    send(iv, touch_event::TouchRelease{was.start_candidate, scrolled_flag ? std::optional<float>(0.0f) : std::nullopt});
    if (cancelled) {
      pointer_cancel_all(iv.input, iv.tables());
      return;
    }
    if (was.mode == TouchMode::Pointer) pointer_move(iv.input, iv.tables(), e.at, true);
  }
  InputTables t = iv.tables();
  const PointerPress* press = pressing(iv.input.pointer);
  // A press held by another button is not ended by the finger; the pointer position alone is
  // updated.
  if (press && press->button != 0) {
    iv.input.pointer.pointer_position = at;
  } else {
    pointer_release(iv.input, t, at);
  }
  // Nothing stays hovered after a touch.
  pointer_left_window(iv.input, iv.tables());
}

}  // namespace

void touch_input(const InputView& iv, const TouchEvent& e) {
  // A coordinate that is no finite number would spoil the slop test, the velocity and the offsets.
  if (!std::isfinite(e.at.x) || !std::isfinite(e.at.y)) return;
  const double now = iv.clock_now();
  switch (e.phase) {
    case FingerPhase::Started: started(iv, e, now); break;
    case FingerPhase::Moved: moved(iv, e, now); break;
    case FingerPhase::Ended:
    case FingerPhase::Cancelled: ended(iv, e, now); break;
  }
}

}  // namespace zarn
