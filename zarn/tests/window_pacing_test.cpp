// When a window wants its next frame: the deadline rule, the redraw request's states, the
// overdue check and the surface back-off.
#include <gtest/gtest.h>

#include <vector>

#include "zarn/src/runtime/runtime.h"
#include "zarn/src/window/backoff.h"
#include "zarn/src/runtime/visibility.h"
#include "zarn/src/window/pacing.h"

namespace zarn::window_pacing_test {
namespace {

using namespace std::chrono_literals;

// A fixed origin keeps the expected instants independent of the real clock.
const WindowInstant kOrigin{std::chrono::seconds(1000)};

// Setting the origin is what gives the runtime real instants; a runtime without one is on the
// virtual clock and gets no deadline.
Runtime& windowed(Runtime& rt, double now) {
  rt.clock_origin = kOrigin;
  rt.now = now;
  return rt;
}

// Expected values take the same conversion from seconds as the runtime's own times, so they can be
// compared exactly, without a tolerance.
WindowInstant at(double seconds) {
  Runtime rt;
  rt.clock_origin = kOrigin;
  return *clock_time_to_instant(rt, seconds);
}

TEST(FrameDeadline, FollowsTheDeadlinesNoSoonerThanOneIntervalAfterTheReference) {
  struct Case {
    const char* name;
    std::vector<double> deadlines;
    bool caret = false;
    double caret_time = 0;
    // Empty means that no frame is scheduled.
    std::optional<WindowInstant> want;
  };
  const double now = 2.0;
  // The earliest deadline counts, but no sooner than the reference plus 16.667 ms. From 2.0 that
  // floor is 2.016667, so 2.001 is moved up to it and 2.040 stands. The caret's time is compared
  // afterwards without the floor, which is why 2.005 comes back unchanged.
  const std::vector<Case> cases = {
      {"nothing timed", {}, false, 0, std::nullopt},
      {"a deadline 1 ms on waits one interval", {2.001}, false, 0, at(2.0) + 16'667'000ns},
      {"a deadline 40 ms on is kept", {2.040, 3.0}, false, 0, at(2.040)},
      {"a past deadline waits one interval", {1.0}, false, 0, at(2.0) + 16'667'000ns},
      {"the caret alone", {}, true, 2.5, at(2.5)},
      {"an earlier caret wins and is not paced", {2.040}, true, 2.005, at(2.005)},
      {"a later caret loses", {2.040}, true, 2.5, at(2.040)},
  };
  for (const Case& c : cases) {
    Runtime rt;
    windowed(rt, now);
    rt.deadlines = c.deadlines;
    rt.caret_blink.wake = c.caret;
    rt.caret_blink.wake_time = c.caret_time;
    EXPECT_EQ(next_frame_deadline(rt), c.want) << c.name;
  }
}

TEST(FrameDeadline, AHeldFrameSeenByATurnIsTheReference) {
  Runtime rt;
  windowed(rt, 5.0);
  // The reference is the held frame's time, 1.0, so 1.001 is moved to 1.016667. Measured from the
  // clock at 5.0 it would be 5.016667.
  rt.held_frame = {2, 1.0};
  rt.deadlines = {1.001};
  EXPECT_EQ(next_frame_deadline(rt), at(1.0) + 16'667'000ns);
  rt.held_frame = {1, 1.0};  // held but not yet seen: the clock is the reference
  EXPECT_EQ(next_frame_deadline(rt), at(5.0) + 16'667'000ns);
}

TEST(FrameDeadline, TheVirtualClockHasNoInstants) {
  // Both a deadline and a caret wake are set, so the empty answer can only come from the missing
  // clock origin.
  Runtime rt;
  rt.deadlines = {0.5};
  rt.caret_blink.wake = true;
  rt.caret_blink.wake_time = 0.1;
  EXPECT_EQ(next_frame_deadline(rt), std::nullopt);
}

TEST(RedrawRequest, AsksTheNativeWindowOnlyOutsideADrawAndKeepsTheFirstTime) {
  RedrawRequest r = redraw::Idle{};
  int asked = 0;
  auto ask = [&] { ++asked; };
  const WindowInstant t0{10s};
  window_request_redraw(r, t0, ask);
  // A repeated request asks the window again but leaves the stamp at t0, so repeats never make a
  // waiting redraw look younger.
  window_request_redraw(r, t0 + 5ms, ask);
  ASSERT_TRUE(std::holds_alternative<redraw::Pending>(r));
  EXPECT_EQ(std::get<redraw::Pending>(r).since, t0);
  EXPECT_EQ(asked, 2);

  redraw_draw_start(r);
  window_request_redraw(r, t0 + 10ms, ask);
  EXPECT_EQ(asked, 2) << "a request during a draw waits for its end";
  EXPECT_FALSE(redraw_issue_deferred(r, t0 + 11ms)) << "still drawing";
  // The end of the draw turns the remembered request into Deferred. Issuing it then makes it
  // Pending with a fresh stamp, so the time spent drawing is not counted as waiting.
  redraw_draw_end(r);
  ASSERT_TRUE(std::holds_alternative<redraw::Deferred>(r));
  ASSERT_TRUE(redraw_issue_deferred(r, t0 + 20ms));
  EXPECT_EQ(std::get<redraw::Pending>(r).since, t0 + 20ms) << "timed when it is made";

  // No request came during this draw, so its end leads to Idle and there is nothing to issue.
  redraw_draw_start(r);
  redraw_draw_end(r);
  EXPECT_TRUE(std::holds_alternative<redraw::Idle>(r));
  EXPECT_FALSE(redraw_issue_deferred(r, t0 + 30ms));
}

TEST(RedrawRequest, IsOverdueFrom250MsOn) {
  const WindowInstant stamp{3s};
  EXPECT_FALSE(redraw_overdue(std::nullopt, stamp + 10s));
  // The limit is inclusive: one nanosecond short of 250 ms is not yet overdue.
  EXPECT_FALSE(redraw_overdue(stamp, stamp + 250ms - 1ns));
  EXPECT_TRUE(redraw_overdue(stamp, stamp + 250ms));
}

TEST(SurfaceBackoff, OcclusionDoublesToTwoSecondsAndAnAcquireRestarts) {
  SurfaceBackoff b;
  WindowInstant t{100s};
  std::vector<std::chrono::milliseconds> waits;
  // Each failure must set a retry time, since it is dereferenced here. All failures happen at the
  // same t, so the result is the bare delay.
  auto fail = [&](SurfaceFailureCause cause) {
    backoff_next_delay(b, backoff_event::Failed{cause, t});
    return std::chrono::duration_cast<std::chrono::milliseconds>(*b.retry_at - t);
  };
  for (int i = 0; i < 5; ++i) waits.push_back(fail(SurfaceFailureCause::Occluded));
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{250ms, 500ms, 1000ms, 2000ms, 2000ms}));

  // These causes have fixed waits and neither use nor advance the doubling delay, so the next
  // occlusion still waits 2000 ms.
  EXPECT_EQ(fail(SurfaceFailureCause::Timeout), 16ms);
  EXPECT_EQ(fail(SurfaceFailureCause::Outdated), 250ms);
  EXPECT_EQ(fail(SurfaceFailureCause::Unusable), 250ms);
  EXPECT_EQ(fail(SurfaceFailureCause::Occluded), 2000ms) << "transient failures leave the delay";

  backoff_next_delay(b, backoff_event::Acquired{});
  EXPECT_EQ(b.retry_at, std::nullopt);
  EXPECT_EQ(fail(SurfaceFailureCause::Occluded), 250ms);
  EXPECT_EQ(fail(SurfaceFailureCause::Occluded), 500ms);

  backoff_next_delay(b, backoff_event::Clear{});
  EXPECT_EQ(b.retry_at, std::nullopt);
  // After waits of 250 and 500 ms the next step is 1000. Clear drops only the retry time, whereas
  // Reset also takes the delay back to 250.
  EXPECT_EQ(fail(SurfaceFailureCause::Occluded), 1000ms) << "a clear keeps the delay";
  backoff_next_delay(b, backoff_event::Reset{});
  EXPECT_EQ(fail(SurfaceFailureCause::Occluded), 250ms);

  backoff_next_delay(b, backoff_event::RetryAt{t + 7ms});
  EXPECT_EQ(b.retry_at, t + 7ms);
}

TEST(Instants, OverflowIsFatal) {
  // The death test runs the call in a child process, so the abort does not end the test program.
  EXPECT_DEATH(instant_add(WindowInstant::max(), 1ns), "overflow when adding duration to instant");
}

}  // namespace
}  // namespace zarn::window_pacing_test
