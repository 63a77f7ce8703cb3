/*
 * Decides between turns whether the runtime needs a frame, a turn or nothing, and keeps the sorted
 * list of deadlines that wakes it. Waiting durations become absolute times, due ones are dropped,
 * and the controller runs with its requests applied at once. Pending work has to be looked for
 * before the idle step, because that step erases due deadlines.
 */
#include "zarn/src/runtime/idle_step.h"

#include <algorithm>
#include <compare>
#include <utility>

#include "zarn/src/runtime/elements/deadlines.h"
#include "zarn/src/runtime/frame_end/frame_end.h"
#include "zarn/src/runtime/frame_turn.h"
#include "zarn/src/runtime/input/hover_delay.h"
#include "zarn/src/runtime/input/tooltip.h"
#include "zarn/src/runtime/interaction/apply_requests.h"
#include "zarn/src/runtime/interaction/turn_services.h"
#include "zarn/src/runtime/records/handler_requests.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {

namespace {

// A total order even for NaN and signed zeros, which the binary search over the deadlines relies
// on.
bool before(double a, double b) { return std::strong_order(a, b) < 0; }

// Live values that change on their own, or whose news arrived and waits for a turn.
bool live_running(const Runtime& rt) {
  const LiveLatch& live = rt.live_latch;
  if (live.mode == 2 || (live.mode == 3 && live.present)) return true;
  return (live.mode == 1 || live.mode == 3) && live.changed && live.changed->state.load() == kNotifierChanged;
}

bool work_pending(const Runtime& rt, double now) {
  if (rt.rebuild_needed || rt.relayout_needed || rt.resize_relayout || rt.settle_needed || rt.frame_request_pending)
    return true;
  if (!turn_effects_empty(rt.effects)) return true;
  if (!rt.input.interactions.empty() || !rt.deferred_interactions.empty()) return true;
  if (hover_delay_waiting(rt.input.hover_delays)) return true;
  if (tooltip_needs_frames(rt.input.tooltip, runtime_tooltip_timing(rt.tooltip_style), rt.now).needed) return true;
  const PressTimer& timer = rt.input.pointer.press_timer;
  if (timer.key && timer.deadline > rt.now + 0.000001) return true;
  if (!rt.host_drag_ends->notices.empty() || rt.input.pointer.drag_out) return true;
  if (rt.run_again || live_running(rt)) return true;
  // Measured against the clock, not the last turn's time: a deadline that came due since is
  // this frame's, and the idle step would drop it unseen.
  return !rt.deadlines.empty() && !before(now, rt.deadlines.front());
}

struct FocusSnapshot {
  bool shown = false;
  std::optional<std::string> name;
  uint64_t selection = 0;
  bool operator==(const FocusSnapshot&) const = default;
};

// Reads the tables afresh at each call, so a second snapshot shows what the controller's requests
// changed.
FocusSnapshot focus_snapshot(Runtime& rt) {
  const HandlerRequestsSeed seed = runtime_input_tables(rt).handler_seed;
  return {seed.focus_shown, seed.focus_name, rt.selection_revision};
}

}  // namespace

bool runtime_idle_step(Runtime& rt, WakeBase& base, std::optional<double> now) {
  base.set = false;
  rt.now = now ? *now : runtime_clock_now(rt);
  // Inserting comes before dropping, so a zero wait is gone at once: at 5.0 it becomes deadline
  // 5.0, and upper_bound erases everything up to and including 5.0.
  deadlines_insert(rt, rt.effects.wakeups, rt.now);
  auto due = std::upper_bound(rt.deadlines.begin(), rt.deadlines.end(), rt.now, before);
  rt.deadlines.erase(rt.deadlines.begin(), due);
  if (!rt.controller) return false;

  HandlerRequestsSeed seed = runtime_input_tables(rt).handler_seed;
  seed.state = rt.state;  // the application's callback, whatever the stage shows
  const FocusSnapshot seen = focus_snapshot(rt);
  Cx cx = handler_requests_new(seed);
  const bool asked = rt.controller(cx, rt.now);
  if (asked) rt.rebuild_needed = true;
  // Read before the effects are applied and then moved away by the merge.
  const bool outcome = !turn_effects_empty(cx.effects);
  runtime_apply_requests(rt, cx.effects);
  turn_effects_merge(rt.effects, std::move(cx.effects));
  return asked || outcome || !(focus_snapshot(rt) == seen);
}

// Durations are nanoseconds and deadlines seconds: 250,000,000 on base 12.0 gives 12.25. Clearing
// the list keeps a wait from being scheduled twice.
void deadlines_insert(Runtime& rt, std::vector<Nanos>& durations, double base) {
  for (Nanos d : durations) deadline_insert(rt.deadlines, base + double(d.count()) / 1e9);
  durations.clear();
}

void wakeups_schedule(Runtime& rt, WakeBase& base) {
  const double now = runtime_clock_now(rt);
  // The deferred base holds only while the earliest deadline lies ahead; otherwise the idle step
  // must run to drop the due ones and call the controller.
  if (base.set && (rt.deadlines.empty() || before(now, rt.deadlines.front()))) {
    base.set = false;
    deadlines_insert(rt, rt.effects.wakeups, base.time);
    return;
  }
  (void)runtime_idle_step(rt, base, now);
  // The idle step used up the earlier waits, so these are the ones the controller just asked for,
  // merged into the effects.
  deadlines_insert(rt, rt.effects.wakeups, rt.now);
}

uint8_t runtime_can_skip_paint(const Runtime& rt) {
  const double now = runtime_clock_now(rt);
  // These flags are tested first because work_pending covers most of them too and would answer
  // with the weaker kSkipNeedsTurn.
  if (rt.rebuild_needed || rt.relayout_needed || rt.resize_relayout || rt.settle_needed || rt.frame_request_pending ||
      rt.run_again || rt.animating || live_running(rt))
    return kSkipNeedsFrame;
  if (rt.caret_blink.wake && !before(now, rt.caret_blink.wake_time)) return kSkipNeedsFrame;
  return work_pending(rt, now) ? kSkipNeedsTurn : kSkipNothing;
}

uint8_t runtime_frame_need(Runtime& rt, WakeBase& base) {
  const double now = runtime_clock_now(rt);
  if (work_pending(rt, now)) return kFrameNow;
  const bool asked = runtime_idle_step(rt, base, now);
  // Waits found here came from the controller during the idle step; a zero one wants a frame soon,
  // and all stay queued for the next scheduling.
  const bool zero = std::any_of(rt.effects.wakeups.begin(), rt.effects.wakeups.end(),
                                [](Nanos d) { return d.count() == 0; });
  return zero || asked ? kFrameWanted : kFrameIdle;
}

std::optional<bool> runtime_turn_or_idle(Runtime& rt, WakeBase& base) {
  if (rt.input.interactions.empty() && rt.host_drag_ends->notices.empty()) {
    wakeups_schedule(rt, base);
    return std::nullopt;
  }
  bool more = frame_turn(rt, 0, 0);
  // One follow-up at most; a further request stays in `run_again`, which work_pending reports.
  if (rt.run_again) more = frame_turn(rt, 0, 0);
  // Taken after the last turn, so waits count from that turn's time.
  base = WakeBase{true, rt.now};
  return more;
}

}  // namespace zarn
