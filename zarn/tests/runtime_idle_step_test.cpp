/*
 * These tests pin down what the runtime does between turns: when it schedules wake-ups, runs the
 * controller callback, wants a frame or may leave the paint out. Wake-ups wait in `rt.effects` as
 * durations until a step turns them into absolute times in `rt.deadlines`, counted either from a
 * `WakeBase` or from `rt.now`. Time moves only where a test writes `rt.now`, so deadlines can be
 * compared exactly. Each test starts from a runtime that has already taken its first turn.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "turn_fixture.h"
#include "zarn/src/runtime/records/cx_requests.h"
#include "zarn/src/runtime/idle_step.h"

namespace zarn::test::runtime_idle_step_test {
namespace {

struct Quiet {};

// The key matters: the presses queued below name "root" as their target.
El quiet_view(Quiet&) { return keyed(sized(100, 30), "root"); }

// A runtime that has built its view once and rests at `now` on its virtual clock.
struct Rested {
  TurnDriver<Quiet> d{quiet_view};
  // While set, wake-ups count from its time; scheduling them clears it, and later ones count from
  // `rt.now`.
  WakeBase base;
  explicit Rested(double now = 1.0) {
    // The first turn comes before the clock and deadlines are written, so whatever it leaves in
    // either is overwritten and tests see only their own values.
    d.turn();
    d.rt.now = now;
    d.rt.deadlines.clear();
  }
};

TEST(IdleStep, SchedulesWakeUpsFromTheClockDropsDueDeadlinesAndRunsTheCallbackOnAFreshRecord) {
  Rested r(2.0);
  Runtime& rt = r.d.rt;
  // With the clock at 2.0, a deadline equal to now is due as well: 1.5 and 2.0 go, 3.0 stays.
  rt.deadlines = {1.5, 2.0, 3.0};
  rt.effects.wakeups = {std::chrono::milliseconds(500), std::chrono::milliseconds(500)};
  std::vector<double> seen;
  rt.controller = [&](Cx& cx, double now) {
    seen.push_back(now);
    EXPECT_TRUE(cx.effects.wakeups.empty()) << "the record starts empty";
    request_open_url(cx, "https://example.org/");
    cx.effects.wakeups.push_back(std::chrono::seconds(1));
    // Returning false leaves the requests in the record as the only reason for the step to return
    // true.
    return false;
  };
  // If this base were used, the 500 ms wake-ups would land at 1.0; the expected 2.5 is 2.0 + 0.5.
  r.base = WakeBase{true, 0.5};
  EXPECT_TRUE(runtime_idle_step(rt, r.base)) << "the record carries requests";
  EXPECT_FALSE(r.base.set) << "the step measures from its own time";
  EXPECT_EQ(seen, std::vector<double>{2.0});
  EXPECT_EQ(rt.deadlines, (std::vector<double>{2.5, 3.0})) << "one wake-up, the due deadlines gone";
  EXPECT_EQ(rt.opened_urls, std::vector<std::string>{"https://example.org/"}) << "requests act at once";
  // One second from 2.0 is 3.0, a time the deadlines already hold, so the callback's wake-up is
  // looked for here, still waiting to be scheduled.
  EXPECT_EQ(rt.effects.wakeups, std::vector<Nanos>{std::chrono::seconds(1)}) << "the outcome joins the turn's";

  // Drops the wake-up left by the first step, so the results below depend on the callback alone.
  rt.effects = TurnEffects{};
  rt.controller = [](Cx&, double) { return false; };
  EXPECT_FALSE(runtime_idle_step(rt, r.base)) << "a callback that asks nothing wants no frame";
  rt.controller = [](Cx&, double) { return true; };
  EXPECT_TRUE(runtime_idle_step(rt, r.base));
  EXPECT_TRUE(rt.rebuild_needed) << "a changed state is built again";
  rt.controller = nullptr;
  // `rebuild_needed` is still set from the step before, yet the answer is false: the result does
  // not report a rebuild that was already pending.
  EXPECT_FALSE(runtime_idle_step(rt, r.base));
}

TEST(IdleStep, FrameNeedIsNowForPendingWorkWantedForAZeroWakeUpElseIdle) {
  struct Case {
    const char* what;
    std::function<void(Runtime&)> make;
    uint8_t need;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Runtime&) {}, kFrameIdle},
      {"a rebuild", [](Runtime& rt) { rt.rebuild_needed = true; }, kFrameNow},
      {"queued input", [](Runtime& rt) { push_interaction(rt.input.interactions, interaction::Press{"root", 0, 0}); },
       kFrameNow},
      {"a due deadline", [](Runtime& rt) { rt.deadlines = {rt.now}; }, kFrameNow},
      {"a later deadline", [](Runtime& rt) { rt.deadlines = {rt.now + 1}; }, kFrameIdle},
      {"a follow-up turn", [](Runtime& rt) { rt.run_again = true; }, kFrameNow},
      {"a waiting outcome", [](Runtime& rt) { rt.effects.urls.push_back({"https://example.org/"}); }, kFrameNow},
      {"an armed press timer",
       [](Runtime& rt) {
         rt.input.pointer.press_timer.key = "root";
         // Half a second ahead still means a frame now, whereas an ordinary later deadline leaves
         // the window idle.
         rt.input.pointer.press_timer.deadline = rt.now + 0.5;
       },
       kFrameNow},
      {"running live values", [](Runtime& rt) { rt.live_latch.mode = 2; }, kFrameNow},
      {"a zero wake-up from the callback",
       [](Runtime& rt) {
         rt.controller = [](Cx& cx, double) {
           cx.effects.wakeups.push_back(Nanos(0));
           return false;
         };
       },
       kFrameWanted},
      {"a callback that changed the state", [](Runtime& rt) { rt.controller = [](Cx&, double) { return true; }; },
       kFrameWanted},
  };
  for (const Case& c : cases) {
    // A new runtime for each case, because `make` leaves flags, queued input or callbacks behind.
    Rested r;
    c.make(r.d.rt);
    EXPECT_EQ(runtime_frame_need(r.d.rt, r.base), c.need) << c.what;
  }
}

// A paced frame of a settled window is painted only for what changes its picture; a turn alone
// serves input, requests and deadlines.
TEST(IdleStep, APacedFrameIsPaintedOnlyForWhatChangesThePicture) {
  struct Case {
    const char* what;
    std::function<void(Runtime&)> make;
    uint8_t need;
  };
  // Work that is simply `kFrameNow` above splits here: a rebuild needs a painted frame, while
  // queued input or a due deadline needs only a turn.
  const std::vector<Case> cases = {
      {"nothing", [](Runtime&) {}, kSkipNothing},
      {"a later deadline", [](Runtime& rt) { rt.deadlines = {rt.now + 1}; }, kSkipNothing},
      {"a rebuild", [](Runtime& rt) { rt.rebuild_needed = true; }, kSkipNeedsFrame},
      {"settling", [](Runtime& rt) { rt.settle_needed = true; }, kSkipNeedsFrame},
      {"motion", [](Runtime& rt) { rt.animating = true; }, kSkipNeedsFrame},
      {"running live values", [](Runtime& rt) { rt.live_latch.mode = 2; }, kSkipNeedsFrame},
      {"the caret's blink due",
       [](Runtime& rt) {
         rt.caret_blink.wake = true;
         // A blink time equal to now already counts as due, and it needs a frame where a plain
         // deadline needs a turn.
         rt.caret_blink.wake_time = rt.now;
       },
       kSkipNeedsFrame},
      {"the caret's blink later",
       [](Runtime& rt) {
         rt.caret_blink.wake = true;
         rt.caret_blink.wake_time = rt.now + 0.5;
       },
       kSkipNothing},
      {"queued input", [](Runtime& rt) { push_interaction(rt.input.interactions, interaction::Press{"root", 0, 0}); },
       kSkipNeedsTurn},
      {"a due deadline", [](Runtime& rt) { rt.deadlines = {rt.now}; }, kSkipNeedsTurn},
      {"a waiting outcome", [](Runtime& rt) { rt.effects.urls.push_back({"https://example.org/"}); }, kSkipNeedsTurn},
  };
  for (const Case& c : cases) {
    Rested r;
    c.make(r.d.rt);
    EXPECT_EQ(runtime_can_skip_paint(r.d.rt), c.need) << c.what;
  }
}

TEST(IdleStep, ADeferredBaseMeasuresTheLastTurnsWakeUpsFromItsTimeUntilADeadlineComesDue) {
  Rested r(1.5);
  Runtime& rt = r.d.rt;
  r.base = WakeBase{true, 1.0};
  rt.effects.wakeups = {std::chrono::milliseconds(200)};
  wakeups_schedule(rt, r.base);
  // 1.0 + 0.2 is already past at 1.5, and scheduling still keeps it.
  EXPECT_EQ(rt.deadlines, std::vector<double>{1.2}) << "from the turn's time";
  EXPECT_FALSE(r.base.set);

  // A deadline came due meanwhile: the idle step runs and measures from now.
  r.base = WakeBase{true, 1.0};
  // The deadline at 1.2 is now due, which overrides the base: 1.25 + 0.25 gives 1.5, where the
  // base would have given 1.25.
  rt.now = 1.25;
  rt.effects.wakeups = {std::chrono::milliseconds(250)};
  wakeups_schedule(rt, r.base);
  EXPECT_EQ(rt.deadlines, std::vector<double>{1.5});

  // The same wake-up twice from one base is one deadline.
  rt.deadlines.clear();
  rt.effects.wakeups = {std::chrono::milliseconds(500), std::chrono::milliseconds(500)};
  wakeups_schedule(rt, r.base);
  // The base was used up by the call before, so this is 1.25 + 0.5.
  EXPECT_EQ(rt.deadlines, std::vector<double>{1.75});
}

TEST(IdleStep, ATurnRunsOnlyWhenInputWaits) {
  Rested r;
  Runtime& rt = r.d.rt;
  // Taken after the fixture's own turn, so any further commit would show.
  const uint64_t commits = rt.commit_count();
  rt.effects.wakeups = {std::chrono::seconds(1)};
  EXPECT_EQ(runtime_turn_or_idle(rt, r.base), std::nullopt);
  EXPECT_EQ(rt.commit_count(), commits) << "no turn ran";
  EXPECT_EQ(rt.deadlines, std::vector<double>{2.0}) << "the wake-ups were scheduled";

  push_interaction(rt.input.interactions, interaction::Press{"root", 0, 0});
  EXPECT_NE(runtime_turn_or_idle(rt, r.base), std::nullopt);
  EXPECT_TRUE(rt.input.interactions.empty()) << "the turn took the input";
  // The turn leaves the kind of base that the deferred-base test sets by hand.
  EXPECT_TRUE(r.base.set) << "what the turn's handlers ask later counts from its time";
  EXPECT_EQ(r.base.time, rt.now);
}

}  // namespace
}  // namespace zarn::test::runtime_idle_step_test
