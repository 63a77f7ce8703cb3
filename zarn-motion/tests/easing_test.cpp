/*
 * Checks the easing functions against values worked out by hand: cubic Bézier curves, steps,
 * piecewise linear points and equality. Most cases probe the edges, such as progress outside 0 to
 * 1, zero counts and empty or single-point lists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zarn-motion/src/easing.h"

namespace zarn::motion::easing_test {
namespace {

TEST(Easing, CubicBezier) {
  // The control points mirror each other around the centre, so half the time gives half the way.
  EXPECT_NEAR(easing_cubic_bezier(0.42f, 0, 0.58f, 1, 0.5f).value, 0.5f, 1e-6f);
  EasingSample start = easing_cubic_bezier(0.42f, 0, 0.58f, 1, -0.2f);
  EXPECT_EQ(start.value, 0.0f);
  EXPECT_EQ(start.slope, 0.0f);
  EXPECT_EQ(easing_cubic_bezier(0.42f, 0, 0.58f, 1, 1.5f).value, 1.0f);
  // The first control point lies straight above the start, where the true slope is infinite; a
  // finite 1000 is expected.
  EXPECT_EQ(easing_cubic_bezier(0, 0.5f, 0.5f, 1, 0).slope, 1000.0f);
  // Monotone and matching its slope by finite differences.
  float prev = 0;
  // Running from 0.01 to 0.99 keeps p - h and p + h inside the curve, clear of the clamped ends.
  for (int i = 1; i < 100; ++i) {
    const float p = i / 100.0f;
    EasingSample s = easing_cubic_bezier(0.25f, 0.1f, 0.25f, 1, p);
    EXPECT_GE(s.value, prev);
    const float h = 1e-3f;
    const float fd = (easing_cubic_bezier(0.25f, 0.1f, 0.25f, 1, p + h).value -
                      easing_cubic_bezier(0.25f, 0.1f, 0.25f, 1, p - h).value) / (2 * h);
    // The tolerance is 5% of the slope, but at least 0.05 where the curve is flat.
    EXPECT_NEAR(s.slope, fd, 0.05f * std::max(1.0f, fd)) << p;
    prev = s.value;
  }
}

TEST(Easing, Steps) {
  struct Case {
    uint16_t count;
    StepJump jump;
    float p, want;
  };
  // At p 0.5 four steps have made 2 jumps: 2/4 for JumpEnd, 2/3 for JumpNone. At 0 JumpBoth has
  // already made one of its five, 0.2. Count 0, and JumpNone with count 1, would divide by zero
  // and have fixed answers.
  const Case cases[] = {
      {4, StepJump::JumpEnd, 0.5f, 0.5f},    {4, StepJump::JumpStart, 0, 0.25f}, {4, StepJump::JumpNone, 0.5f, 2.0f / 3},
      {4, StepJump::JumpBoth, 0, 0.2f},      {4, StepJump::JumpEnd, 1, 1},       {4, StepJump::JumpStart, 1, 1},
      {4, StepJump::JumpNone, 1, 1},         {4, StepJump::JumpBoth, 1, 1},      {0, StepJump::JumpEnd, 0.7f, 0},
      {0, StepJump::JumpStart, 0.3f, 1},     {1, StepJump::JumpNone, 0.9f, 0},   {4, StepJump::JumpEnd, -1, 0},
      {4, StepJump::JumpStart, -1, 0.25f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(easing_steps(c.count, c.jump, c.p), c.want) << c.count << " " << int(c.jump) << " " << c.p;
  }
  EXPECT_EQ(easing_eval(Easing::steps(4, StepJump::JumpEnd), 0.3f).slope, 0.0f);
}

TEST(Easing, Points) {
  EasingSample id = easing_linear_points({}, 0.3f);
  EXPECT_EQ(id.value, 0.3f);
  EXPECT_EQ(id.slope, 1.0f);
  const std::vector<EasingPoint> one = {{0.5f, 0.7f}};
  EXPECT_EQ(easing_linear_points(one, 0.1f).value, 0.7f);
  EXPECT_EQ(easing_linear_points(one, 0.1f).slope, 0.0f);
  // Two points at x 0.5 make a drop from 1 to 0.2. At 0.75 the second segment is halfway from 0.2
  // to 0.6, so 0.4.
  const std::vector<EasingPoint> pts = {{0, 0}, {0.5f, 1}, {0.5f, 0.2f}, {1, 0.6f}};
  EXPECT_FLOAT_EQ(easing_linear_points(pts, 0.25f).value, 0.5f);
  EXPECT_FLOAT_EQ(easing_linear_points(pts, 0.25f).slope, 2.0f);
  EXPECT_FLOAT_EQ(easing_linear_points(pts, 0.75f).value, 0.4f);
  EXPECT_FLOAT_EQ(easing_linear_points(pts, -1).value, 0.0f);
  // Before the first point the value is held, yet the slope is still that of the first segment: 1
  // / 0.5 = 2.
  EXPECT_FLOAT_EQ(easing_linear_points(pts, -1).slope, 2.0f);
  EXPECT_FLOAT_EQ(easing_linear_points(pts, 2).value, 0.6f);
  const std::vector<EasingPoint> bad = {{1, 0}, {0, 1}};
  EXPECT_DEATH(easing_linear_points(bad, 0.5f), "easing points must be sorted by x");
}

TEST(Easing, Equality) {
  // Separate vectors with equal contents: equality has to come from the points, not from where
  // they are stored.
  const std::vector<EasingPoint> a = {{0, 0}, {1, 1}};
  const std::vector<EasingPoint> b = {{0, 0}, {1, 1}};
  const std::vector<EasingPoint> c = {{0, 0}, {1, 0.5f}};
  EXPECT_TRUE(easing_eq(Easing::from_points(a), Easing::from_points(b)));
  EXPECT_FALSE(easing_eq(Easing::from_points(a), Easing::from_points(c)));
  EXPECT_TRUE(easing_eq(Easing::linear(), Easing::linear()));
  EXPECT_FALSE(easing_eq(Easing::linear(), Easing::ease_in_out()));
  EXPECT_FALSE(easing_eq(Easing::steps(2, StepJump::JumpEnd), Easing::steps(2, StepJump::JumpStart)));
}

}  // namespace
}  // namespace zarn::motion::easing_test
