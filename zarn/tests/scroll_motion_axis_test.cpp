// The motion axis: its settle test, the jump limit with its hold and payout, the ramp's and the
// capped spring's speed limits, the delayed motion's wait and carry, and springs whose length
// comes from data.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "zarn/src/runtime/scroll/motion_axis.h"

namespace zarn::scroll_motion_axis_test {
namespace {

// The step functions take the spring's duration as an argument beside this config, so the tests
// pass 0.32 in both places to keep the two in agreement.
MotionConfig config(float duration = 0.32f) {
  MotionConfig c;
  c.duration = duration;
  return c;
}

// Position and target start equal, so any later motion comes from the retarget or from a field the
// test sets itself.
MotionAxis resting_at(float p) {
  MotionAxis a;
  a.position = p;
  a.target = p;
  return a;
}

// The rows sit on either side of each threshold. Tight passes a distance of 0.0078 and a speed of
// 0.5 but fails 0.01 and 0.6; loose passes a distance of 0.05 at speed 1.4 but fails 0.07. The
// sixth row has that same 0.05 and no speed, yet stays awake through its minimum duration.
TEST(ScrollMotionAxis, SettleThresholds) {
  struct Case {
    float target, position, velocity, min_duration, lead;
    bool settled;
  };
  const Case cases[] = {
      {0, 0.0078f, 0.5f, 0, 0, true},  // target 0: tight, without a minimum duration
      {0, 0.01f, 0, 0, 0, false},
      {0, 0, 0.6f, 0, 0, false},
      {100, 99.95f, 1.4f, 0, 0, true},  // loose
      {100, 99.93f, 0, 0, 0, false},
      {100, 99.95f, 0, 0.1f, 0, false},  // a minimum duration makes it tight
      {100, 100, 0, 0, 0.02f, false},    // lead keeps it awake
      {100, 100, 0, 0, 0.01f, true},
  };
  for (const Case& c : cases) {
    MotionAxis a;
    a.target = c.target;
    a.position = c.position;
    a.velocity = c.velocity;
    a.min_duration = c.min_duration;
    a.lead = c.lead;
    EXPECT_EQ(axis_settled(a), c.settled) << c.target << " " << c.position << " " << c.velocity;
  }
}

TEST(ScrollMotionAxis, TinyRetargetChangesNothing) {
  MotionAxis a = resting_at(0);
  scroll_animator_retarget(a, 200);
  // Stepping first puts the motion under way, so that a retarget which restarted it would show in
  // elapsed or start_distance.
  for (int i = 0; i < 30; ++i) scroll_spring_step(a, config(), false, 0.32f, 0);
  const MotionAxis before = a;
  // Near 200 a float moves in steps of about 0.000015, so this literal lands five steps up, about
  // 0.000076 away and still inside the tolerance.
  scroll_animator_retarget(a, 200.00008f);  // within 1e-4 in f32
  EXPECT_EQ(a.target, before.target);
  EXPECT_EQ(a.elapsed, before.elapsed);
  EXPECT_EQ(a.start_distance, before.start_distance);
  scroll_animator_retarget(a, 200.01f);
  EXPECT_EQ(a.target, 200.01f);
}

TEST(ScrollMotionAxis, PayoutReplanOwesTheSameAtThePositionAndNothingAtTheTarget) {
  struct Case {
    Payout before;
    float position, h;
    uint32_t kind;
  };
  const Case cases[] = {
      {{2, 200, 0}, 0, 5000, 2},   // a constant 200 owed, spread over the way to 5000
      {{1, 100, 0}, 0, 100, 1},    // owing exactly the distance: b is -1
      {{2, 50, 0}, 300, 20, 2},    // shrinking
      {{2, 0.01f, 0}, 0, 100, 0},  // below 1/64 nothing is owed
  };
  for (const Case& c : cases) {
    MotionAxis a = resting_at(c.position);
    a.payout = c.before;
    // Read before the retarget, which replaces the payout. The new plan has to pass through two
    // points: this amount at the current position and zero at the new target. In the first case
    // that is 200 at 0 and 0 at 5000.
    const float pay = payout_at(c.before, c.position);
    scroll_animator_retarget(a, c.h);
    EXPECT_EQ(a.payout.kind, c.kind);
    // The dropped 0.01 is larger than the 1e-3 tolerance below, so the comparison with the old
    // amount does not apply here.
    if (c.kind == 0) continue;
    EXPECT_NEAR(payout_at(a.payout, c.position), pay, 1e-3);
    EXPECT_NEAR(payout_at(a.payout, c.h), 0, 1e-3);
  }
}

// The row's own spring takes precedence over the duration passed to the step: with its duration
// set to 0, one step arrives although the argument is 0.32.
MotionAxis row_with_own_spring(float p) {
  MotionAxis a = resting_at(p);
  a.own_spring = OwnSpring{0, 0, 0.3f, 0};
  a.jump_limit = 300;
  return a;
}

TEST(ScrollMotionAxis, GrowthBeyondTheJumpLimitHoldsThenJumps) {
  MotionAxis a = row_with_own_spring(0);
  a.payout = {2, 200, 0};
  scroll_animator_retarget(a, 5000);
  ASSERT_TRUE(a.hold);
  EXPECT_EQ(*a.hold, 300);
  // Copied because the jump clears the payout, while the amount paid is checked against the plan
  // afterwards.
  const Payout plan = a.payout;

  float prev = a.position;
  int jumps = 0;
  // The step bound turns a spring stuck at its hold into a failed jump count instead of an endless
  // loop.
  for (int i = 0; i < 2000 && a.position != 5000; ++i) {
    prev = a.position;
    scroll_spring_step(a, config(), false, 0.32f, 0);
    if (a.position == 5000) {
      ++jumps;
      EXPECT_GT(prev, 299);  // animated up to the hold, never past it
      EXPECT_LE(prev, 300);
      // The jump settles what is still owed at the place it leaves from, not at the target. On a
      // straight line from 200 at 0 to 0 at 5000, about 188 remains at 300.
      EXPECT_NEAR(a.paid_out, payout_at(plan, prev), 1e-3);
    } else {
      EXPECT_GE(a.position, prev);
      EXPECT_LE(a.position, 300);
    }
  }
  EXPECT_EQ(jumps, 1);
  EXPECT_FALSE(a.hold);
  EXPECT_EQ(a.velocity, 0);
  EXPECT_EQ(a.payout.kind, 0);
}

TEST(ScrollMotionAxis, ShrinkFromBeyondTheJumpLimitStartsAtTheLimit) {
  MotionAxis a = row_with_own_spring(5000);
  // The retarget itself moves the position, before any step: the distance of 5000 is cut to the
  // limit of 300 above the target, and only that last part is animated.
  scroll_animator_retarget(a, 0);
  EXPECT_EQ(a.position, 300);
  EXPECT_EQ(a.start_distance, 300);
  EXPECT_TRUE(a.shrinking);
  EXPECT_FALSE(a.hold);
  float prev = a.position;
  for (int i = 0; i < 600; ++i) {
    scroll_spring_step(a, config(), false, 0.32f, 0);
    EXPECT_LE(a.position, prev);
    EXPECT_GE(a.position, 0);
    prev = a.position;
  }
  EXPECT_EQ(a.position, 0);
}

TEST(ScrollMotionAxis, RampSpeedLimits) {
  for (bool limited : {false, true}) {
    MotionAxis a = resting_at(0);
    a.ramp = true;
    scroll_animator_retarget(a, 1000);
    float top = 0;
    bool fast_far = false;
    for (int i = 0; i < 5000 && a.position != 1000; ++i) {
      // Taken before the step, because the caps below are judged by the distance the step started
      // from.
      const float delta = a.target - a.position;
      scroll_spring_step(a, config(), limited, 0.32f, 0);
      if (a.position == a.target) break;
      // This is a braking curve: the allowed speed falls with the square root of the remaining
      // distance. It drops under the 690 cap within about 40 units of the target (690 * 690 /
      // 12000) and under the 450 cap within about 17.
      EXPECT_LE(a.velocity, std::sqrt(12000.0f * delta) * 1.0001f);
      EXPECT_LE(a.velocity, limited ? 450.0f : delta > 240 ? 960.0f : 690.0f);
      fast_far = fast_far || a.velocity > 690.0f;
      top = std::max(top, a.velocity);
    }
    EXPECT_EQ(a.position, 1000);
    // Beyond 240 units the cap rises to 960; a limited row never passes 450.
    EXPECT_EQ(fast_far, !limited);
    // Without a lower bound on the top speed, a row that merely crept along would pass all the
    // limits above.
    EXPECT_GT(top, limited ? 440.0f : 900.0f);
  }
}

TEST(ScrollMotionAxis, CappedSpringSpeedGrowsFrom112) {
  MotionAxis a = resting_at(0);
  scroll_animator_retarget(a, 500);
  for (int k = 0; k < 6; ++k) {
    scroll_spring_step(a, config(), false, 0.32f, 0);
    // The speed equals the cap in these first steps, and the cap grows by a factor of about 1.125
    // per step of 1/240 s: 112.5, then about 126.5, and about 202 at k = 5.
    EXPECT_NEAR(a.velocity, 112.5f * std::exp(28.2f * k / 240.0f), 0.01) << k;
  }
  for (int i = 0; i < 3000 && !axis_settled(a); ++i)
    scroll_spring_step(a, config(), false, 0.32f, 0);
  // Exact equality, although the loose test accepts a small distance: settling puts the position
  // on the target.
  EXPECT_EQ(a.position, 500);
}

TEST(ScrollMotionAxis, DataLengthenedSpringsNeverStopTheProgram) {
  MotionAxis a = resting_at(0);
  a.min_duration = 1e9f;  // so long that it barely moves, but it runs
  scroll_animator_retarget(a, 100);
  scroll_spring_step(a, config(), false, 0.32f, 0);
  EXPECT_TRUE(std::isfinite(a.position));

  MotionAxis b = resting_at(0);
  b.distance_scaled = true;
  scroll_animator_retarget(b, 100);
  // Set after the retarget, which writes start_distance itself.
  b.start_distance = std::nanf("");
  scroll_spring_step(b, config(), false, 0.32f, 0);
  EXPECT_GT(b.position, 0);
  b.start_distance = std::numeric_limits<float>::infinity();
  scroll_spring_step(b, config(), false, 0.32f, 0);
  EXPECT_TRUE(std::isfinite(b.position));

  // A row spring from data that is no spring at all is instant.
  MotionAxis c = row_with_own_spring(0);
  c.own_spring->duration = 0;
  scroll_animator_retarget(c, 40);
  scroll_spring_step(c, config(), false, 0.32f, 0);
  EXPECT_EQ(c.position, 40);
}

// Durations and bounces passed in by the caller end the program when out of range, unlike the
// values carried on the axis. The bounce range is open, so 1 itself is refused, and a duration
// that its scale makes too long (9000 * 2) fails with the same message as 0.
TEST(ScrollMotionAxisDeath, DeclaredSpringsAreChecked) {
  MotionAxis a = resting_at(0);
  scroll_animator_retarget(a, 100);
  EXPECT_DEATH(scroll_spring_step(a, config(), false, 0, 0),
               "spring duration must be positive seconds");
  EXPECT_DEATH(scroll_spring_step(a, config(), false, 0.3f, 1),
               "spring bounce must be in \\(-1, 1\\)");
  MotionConfig slow = config(9000);
  slow.duration_scale = 2;
  EXPECT_DEATH(scroll_spring_step(a, slow, false, 9000, 0),
               "spring duration must be positive seconds");
}

// The reset comes first so that it cannot wipe the displacement. The axis is left with its target
// at 0, the place it springs back to.
DelayedMotion displaced(float p) {
  DelayedMotion m;
  delayed_motion_reset(m, 800, 600);
  m.axis.position = p;
  return m;
}

TEST(ScrollDelayedMotion, WaitsAfterArming) {
  DelayedMotion m = displaced(50);
  delayed_motion_step(m, true, config(), 10.0, 1.0f / 60);
  EXPECT_EQ(m.axis.position, 50);
  // The wait counts from the arming frame at 10.0: 0.119 s later nothing has moved, and by 0.125 s
  // it has.
  delayed_motion_step(m, false, config(), 10.119, 1.0f / 60);
  EXPECT_EQ(m.axis.position, 50);
  EXPECT_FALSE(m.running);
  delayed_motion_step(m, false, config(), 10.125, 1.0f / 60);
  EXPECT_LT(m.axis.position, 50);
  EXPECT_TRUE(m.running);

  // Reset (armed at 0), it starts at once.
  DelayedMotion r = displaced(50);
  delayed_motion_step(r, false, config(), 5.0, 1.0f / 60);
  EXPECT_LT(r.axis.position, 50);
  EXPECT_EQ(r.armed_at, -std::numeric_limits<double>::infinity());
}

TEST(ScrollDelayedMotion, CarriesWhatSubstepsDidNotUse) {
  DelayedMotion m = displaced(50);
  // A plain axis stepped by hand serves as the reference. The delayed motion must match it
  // exactly: 2.3 substeps of time run two and carry 0.3, then 0.3 + 0.8 runs one more and carries
  // 0.1.
  MotionAxis twice = m.axis;
  delayed_motion_step(m, false, config(), 5.0, 2.3f / 240);
  for (int i = 0; i < 2; ++i) scroll_spring_step(twice, config(), false, 0.32f, 0);
  EXPECT_EQ(m.axis.position, twice.position);
  EXPECT_NEAR(m.carry, 0.3 / 240, 1e-6);
  // The carry and the next frame make a third substep.
  delayed_motion_step(m, false, config(), 5.1, 0.8f / 240);
  scroll_spring_step(twice, config(), false, 0.32f, 0);
  EXPECT_EQ(m.axis.position, twice.position);
  EXPECT_NEAR(m.carry, 0.1 / 240, 1e-6);
}

TEST(ScrollDelayedMotion, SmallDisplacementResetsAndLongFramesEnd) {
  // A displacement of 1/128 already counts as none. The other fields are given stray values first,
  // so that the checks show the reset clearing them as well.
  DelayedMotion m = displaced(1.0f / 128);
  m.running = true;
  m.carry = 0.002f;
  m.axis.target = 3;
  delayed_motion_step(m, false, config(), 5.0, 1.0f / 60);
  EXPECT_EQ(m.axis.position, 0);
  EXPECT_EQ(m.axis.target, 0);
  EXPECT_FALSE(m.running);
  EXPECT_EQ(m.carry, 0);

  // An endless frame runs its 240 substeps and stops; a NaN one moves nothing.
  DelayedMotion big = displaced(400);
  delayed_motion_step(big, false, config(), 5.0, std::numeric_limits<float>::infinity());
  EXPECT_LT(big.axis.position, 400);
  EXPECT_TRUE(std::isfinite(big.carry));
  DelayedMotion nan = displaced(400);
  nan.running = true;
  delayed_motion_step(nan, false, config(), 5.0, std::nanf(""));
  EXPECT_EQ(nan.axis.position, 400);
  // A NaN kept in the carry would spoil the sum for every later frame.
  EXPECT_FALSE(std::isnan(nan.carry));
}

}  // namespace
}  // namespace zarn::scroll_motion_axis_test
