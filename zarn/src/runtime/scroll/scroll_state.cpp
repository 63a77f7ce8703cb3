/*
 * Builds, resets and changes the state of one viewport, with flag and mode changes going through a
 * single event visitor. Events that touch flags write to `core` and those that touch the mode
 * write to `kind`, so a mode change leaves the flags alone. `moving` describes the last frame,
 * while `moved_latch` gathers movement until `TakeMoved` reads and clears it.
 */
#include "zarn/src/runtime/scroll/scroll_state.h"

#include <cmath>

namespace zarn {

namespace {

// Inherits the call operator of each lambda, so `std::visit` picks the handler by the event's
// type, and an event type without a handler does not compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

ScrollState scroll_state_new(uint8_t scroll_setting, bool right_to_left, float viewport_width,
                             float viewport_height) {
  ScrollState s;
  if (scroll_sticks_to_end(scroll_setting)) s.mode.kind = scroll_mode::Pinned{};
  delayed_motion_reset(s.offset_motion, viewport_width, viewport_height);
  s.x_reversed = right_to_left;
  return s;
}

// `Release` leaves a pinned viewport pinned, so one that sticks to its end still does so after the
// reset, although its offset is 0. The horizontal fields and `x_reversed` keep their values.
void scroll_state_reset(ScrollState& s, float viewport_width, float viewport_height) {
  s.offset = 0;
  scroll_state_apply(s, scroll_event::Release{});
  s.max_offset = 0;
  s.painted_at_bottom = false;
  scroll_state_apply(s, scroll_event::MotionStopped{});
  delayed_motion_reset(s.offset_motion, viewport_width, viewport_height);
}

bool scroll_fling_active(const ScrollState& s) {
  const auto* f = std::get_if<scroll_mode::Fling>(&s.mode.kind);
  return f && std::fabs(f->fling_velocity) > 1.0f;
}

bool scroll_state_apply(ScrollState& s, const ScrollEvent& e) {
  ScrollCore& c = s.mode.core;
  return std::visit(Overload{
                        [&](const scroll_event::InputMoved&) {
                          c.input_moved = true;
                          return false;
                        },
                        [&](const scroll_event::MotionStarted&) {
                          c.moving = true;
                          c.moved_latch = true;
                          return false;
                        },
                        [&](const scroll_event::MotionSet& m) {
                          c.moving = m.moving;
                          // Or-ed in, so that a stop does not erase movement that `TakeMoved` has
                          // not collected yet.
                          c.moved_latch = c.moved_latch || m.moving;
                          c.input_moved = false;
                          return false;
                        },
                        [&](const scroll_event::MotionStopped&) {
                          c.moving = false;
                          return false;
                        },
                        [&](const scroll_event::HoldUpdate& h) {
                          // Only input or a fling starts a hold; the sender keeps it by sending
                          // true.
                          c.held = h.hold && (c.held || c.input_moved || scroll_fling_active(s));
                          return false;
                        },
                        [&](const scroll_event::FrameMoved& f) {
                          // `velocity` covers the horizontal fling and `scroll_fling_active` the
                          // vertical one. `input_moved` has to be read here before it is cleared
                          // below, or a frame moved by input alone would count as still.
                          const bool m = scroll_fling_active(s) || c.input_moved ||
                                         std::fabs(f.velocity) > 1.0f;
                          c.moving = m;
                          c.moved_latch = c.moved_latch || m;
                          c.input_moved = false;
                          return false;
                        },
                        [&](const scroll_event::SetEndOffset& o) {
                          c.end_offset = o.end_offset;
                          return false;
                        },
                        [&](const scroll_event::TakeMoved&) {
                          const bool was = c.moved_latch;
                          c.moved_latch = false;
                          return was;
                        },
                        [&](const scroll_event::Release&) {
                          // Ends a fling or an animation but keeps a pin; `LeftEnd` drops the pin
                          // as well, and `Unpin` drops nothing else.
                          if (!scroll_pinned(s)) s.mode.kind = scroll_mode::Free{};
                          return false;
                        },
                        [&](const scroll_event::LeftEnd&) {
                          s.mode.kind = scroll_mode::Free{};
                          return false;
                        },
                        [&](const scroll_event::ReachedEnd&) {
                          s.mode.kind = scroll_mode::Pinned{};
                          return false;
                        },
                        [&](const scroll_event::Unpin&) {
                          if (scroll_pinned(s)) s.mode.kind = scroll_mode::Free{};
                          return false;
                        },
                    },
                    e);
}

bool scroll_state_at_end(ScrollState& s, bool allow_pin) {
  // With `max_offset` 1000, an offset of 999.6 pins and 999.4 does not. Content that fits has both
  // values at 0 and so counts as at the end. The other branch also ends a running fling or
  // animation.
  if (allow_pin && s.offset >= s.max_offset - 0.5)
    return scroll_state_apply(s, scroll_event::ReachedEnd{});
  return scroll_state_apply(s, scroll_event::LeftEnd{});
}

}  // namespace zarn
