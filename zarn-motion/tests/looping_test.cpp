/*
 * Checks loops sampled at explicit times: pulse, spin, offset, a sequence that plays once, and
 * keyframes. Besides the values it covers what happens when a spec changes, when a loop is
 * switched off and on, and under reduced motion, the bool passed to the sampling calls.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zarn-motion/src/looping.h"

namespace zarn::motion::looping_test {
namespace {

LoopSpec pulse(double period = 1.0) { return {LoopPulse{0.2f, 1.0f}, period, 0.0}; }

// Positions 0 to 2 are spread over a period of 2 s after a delay of 0.5 s, so it runs from 0.5 to
// 2.5 when created at 0.
LoopSpec sequence() {
  LoopSequence seq;
  seq.steps = {{Easing::linear(), 0, 0, 1}, {Easing::linear(), 1, 10, 2}, {Easing::linear(), 2, 20, 0.5f}};
  return {seq, 2.0, 0.5};
}

TEST(Loop, UnchangedSpecKeepsPhase) {
  LoopState s = loop_state_new(pulse(), 1.0);
  // Applying an equal spec at 1.7 must not restart the loop: start stays 1.0.
  loop_apply_spec(s, pulse(), 1.7);
  EXPECT_EQ(s.start, 1.0);
  EXPECT_EQ(s.phase0, 0.0);
  // A new period keeps the phase reached and continues at the new rate from now.
  loop_apply_spec(s, pulse(2.0), 1.25);
  EXPECT_EQ(s.start, 1.25);
  EXPECT_DOUBLE_EQ(s.phase0, 0.25);
  EXPECT_NEAR(looping_sample(s, false, 1.25, 0), looping_sample(loop_state_new(pulse(), 0.0), false, 0.25, 0), 1e-6f);
}

TEST(Loop, PulseSpinAndReducedMotion) {
  LoopState p = loop_state_new(pulse(), 0.0);
  EXPECT_FLOAT_EQ(looping_sample(p, false, 0.0, 0), 0.2f);
  EXPECT_FLOAT_EQ(looping_sample(p, false, 0.5, 0), 1.0f);
  EXPECT_FLOAT_EQ(looping_sample(p, true, 0.5, 0), 0.2f);
  LoopState spin = loop_state_new({LoopSpin{}, 2.0, 0.0}, 0.0);
  // 0.5 s of a 2 s period is a quarter turn.
  EXPECT_FLOAT_EQ(looping_sample(spin, false, 0.5, 0), 0.25f * kTwoPi);
  EXPECT_EQ(looping_sample(spin, true, 0.5, 0), 0.0f);
  LoopState off = loop_state_new({LoopOffset{Easing::linear(), {0, 0}, {10, -4}}, 1.0, 0.0}, 0.0);
  // Reduced motion rests at the midpoint of the two offsets, (5, -2), whatever the time.
  auto mid = looping_value_at(off, true, 0.1);
  ASSERT_TRUE(mid);
  EXPECT_FLOAT_EQ(mid->x, 5);
  EXPECT_FLOAT_EQ(mid->y, -2);
  EXPECT_FLOAT_EQ(looping_value_at(off, false, 0.25)->x, 2.5f);
  EXPECT_EQ(looping_sample(off, false, 0.25, 0), 1.0f);
  EXPECT_FALSE(looping_value_at(p, false, 0.25));
}

TEST(Loop, SwitchingOffFadesAndReverses) {
  LoopState s = loop_state_new(pulse(), 0.0);
  loop_set_active(s, false, 1.0);
  const float a = animated_value_at(s.level, 1.05);
  EXPECT_LT(a, 1.0f);
  EXPECT_GT(a, 0.0f);
  // Switching on in mid-fade has to continue from the level reached, a, without a jump.
  loop_set_active(s, true, 1.05);
  EXPECT_FLOAT_EQ(animated_value_at(s.level, 1.05), a);
  EXPECT_NEAR(animated_value_at(s.level, 2.0), 1.0f, 1e-6f);
  EXPECT_TRUE(loop_is_running(s, 2.0));
  loop_set_active(s, false, 3.0);
  // The loop still counts as running while it fades out, and stops once the fade is over.
  EXPECT_TRUE(loop_is_running(s, 3.1));
  EXPECT_FALSE(loop_is_running(s, 4.0));
}

TEST(Loop, SequencePlaysOnceAndHoldsItsEnd) {
  LoopState s = loop_state_new(sequence(), 0.0);
  EXPECT_EQ(s.start, 0.5);
  // Still within the delay, so the first step's value is shown.
  auto first = sequence_sample(s, false, 0.0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->value, 0.0f);
  // 0.5 s of 2 s is a quarter, and a quarter of the positions 0 to 2 is 0.5: halfway from 0 to 10
  // and from scale 1 to 2.
  auto mid = sequence_sample(s, false, 1.0);  // a quarter through: c = 0.5
  EXPECT_FLOAT_EQ(mid->value, 5.0f);
  EXPECT_FLOAT_EQ(mid->scale, 1.5f);
  EXPECT_TRUE(loop_is_running(s, 1.0));
  EXPECT_FALSE(loop_is_running(s, 2.6));
  EXPECT_FLOAT_EQ(looping_sample(s, false, 9.0, 0), 20.0f);
  // Under reduced motion the end value is there from the start, even during the delay.
  EXPECT_FLOAT_EQ(looping_sample(s, true, 0.0, 0), 20.0f);
  EXPECT_FALSE(sequence_sample(loop_state_new(pulse(), 0), false, 0));
}

TEST(Loop, KeyframesFollowTheHostClock) {
  LoopKeyframes k;
  k.points = {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}};
  k.cycle = 2.0f;
  k.still = 0.3f;
  LoopState s = loop_state_new({k, 1.0, 0.0}, 0.0);
  // The last argument, the host clock, drives keyframes: 0.5 of a cycle of 2 is 0.25, halfway up
  // to 1. The spec's period of 1.0 plays no part, and 2.5 wraps round to the same point.
  EXPECT_FLOAT_EQ(looping_sample(s, false, 0.0, 0.5), 0.5f);
  EXPECT_FLOAT_EQ(looping_sample(s, false, 0.0, 2.5), 0.5f);
  EXPECT_FLOAT_EQ(looping_sample(s, true, 0.0, 0.5), 0.3f);
}

TEST(LoopDeath, InvalidSpecs) {
  LoopState s = loop_state_new(pulse(), 0.0);
  // The expected text is a regular expression, hence the escaped parentheses.
  EXPECT_DEATH(loop_apply_spec(s, pulse(0.0), 0), "assertion failed: spec.period.is_finite\\(\\) && spec.period > 0.0");
  LoopSpec bad = sequence();
  bad.delay = -1;
  EXPECT_DEATH(loop_apply_spec(s, bad, 0), "assertion failed: spec.delay.is_finite\\(\\) && spec.delay >= 0.0");
}

}  // namespace
}  // namespace zarn::motion::looping_test
