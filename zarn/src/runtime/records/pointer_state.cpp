/*
 * Counts repeated presses, runs the press timer, finds the press in progress and cancels queued
 * field drags. Each function works on a record the caller owns and keeps no state of its own.
 */
#include "zarn/src/runtime/records/pointer_state.h"

#include <cmath>

namespace zarn {

uint32_t press_count_update(PressCounter& c, double now, Point point, double interval, const std::string& key) {
  const bool same = c.key && *c.key == key && !(now - c.last_time > interval) &&
                    !(std::fabs(point.x - c.last_point.x) > kDoublePressDistance) &&
                    !(std::fabs(point.y - c.last_point.y) > kDoublePressDistance);
  // Updated on every press, so time and distance are measured from the previous press, not the
  // first: with an interval of 0.5, presses in one spot at 0, 0.4 and 0.8 count 1, 2 and 3.
  c.last_time = now;
  c.last_point = point;
  if (!same) {
    c.key = key;
    c.count = 1;
  } else if (c.count < UINT32_MAX) {
    ++c.count;
  }
  return c.count;
}

PressTimerResult press_timer_update(PressTimer& timer, PressTimerCommand command) {
  if (auto* arm = std::get_if<press_timer_command::Arm>(&command)) {
    // A Fire carrying the generation of an earlier arming then yields Nothing, even when the same
    // key is armed again.
    ++timer.generation;
    timer.key = std::move(arm->key);
    timer.deadline = arm->deadline;
    return press_timer_result::Scheduled{arm->deadline};
  }
  if (std::holds_alternative<press_timer_command::Cancel>(command)) {
    timer.key.reset();
    return press_timer_result::Nothing{};
  }
  const auto& fire = std::get<press_timer_command::Fire>(command);
  // A Fire may come up to a microsecond early: a deadline of 2.0 is met at 1.9999995.
  if (timer.key && timer.generation == fire.generation && timer.deadline <= fire.now + 0.000001) {
    std::string key = std::move(*timer.key);
    // Moving the string out leaves the optional engaged; without this reset a repeated Fire would
    // report again.
    timer.key.reset();
    return press_timer_result::Fired{std::move(key)};
  }
  return press_timer_result::Nothing{};
}

const PointerPress* pressing(const PointerState& s) {
  const auto* p = std::get_if<press_state::Pressing>(&s.press_state);
  return p ? &p->press : nullptr;
}

PointerPress* pressing(PointerState& s) {
  auto* p = std::get_if<press_state::Pressing>(&s.press_state);
  return p ? &p->press : nullptr;
}

void field_drags_cancel(HeldPointerState& held) {
  for (FieldPress& f : held.field_presses) {
    if (f.kind == FieldPressKind::Drag) f.kind = FieldPressKind::CancelledDrag;
  }
}

}  // namespace zarn
