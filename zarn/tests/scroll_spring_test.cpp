// The closed-form spring against the quoted values, against a numeric integration of the spring
// equation in all three damping regimes, and for step independence.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zarn/src/runtime/scroll/spring_solve.h"

namespace zarn::scroll_spring_test {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ScrollSpring, QuotedValues) {
  // 0.32 s, no bounce, 100 units away at rest: after one period 100 (1 + 2 pi) e^(-2 pi) remain.
  const double pi2 = 2 * M_PI;
  SpringSample s = spring_solve(0.32f, 0, 100, 0, 0, 0.32f);
  EXPECT_NEAR(s.position, 100 * (1 + pi2) * std::exp(-pi2), 1e-4);
  EXPECT_NEAR(s.position, 1.36, 0.005);

  // At the target and at rest: the target, whatever the spring or the time.
  for (float d : {0.01f, 0.32f, 50.0f}) {
    for (float t : {0.0f, 0.5f, kInf}) {
      s = spring_solve(d, 0.4f, 7, 0, 7, t);
      EXPECT_EQ(s.position, 7);
      EXPECT_EQ(s.velocity, 0);
    }
  }
  // An infinite time rests at the target; a negative (or NaN) one is no time at all.
  s = spring_solve(0.32f, 0.3f, 50, 120, 10, kInf);
  EXPECT_EQ(s.position, 10);
  EXPECT_EQ(s.velocity, 0);
  for (float t : {-1.0f, std::nanf("")}) {
    s = spring_solve(0.32f, 0.3f, 50, 120, 10, t);
    EXPECT_FLOAT_EQ(s.position, 50);
    EXPECT_FLOAT_EQ(s.velocity, 120);
  }
}

TEST(ScrollSpring, CriticalBandIsNarrow) {
  // Within 1e-4 of critical damping the critical formula runs; 0.001 already bounces.
  const SpringSample critical = spring_solve(0.4f, 0, 100, -50, 0, 0.2f);
  const SpringSample near = spring_solve(0.4f, 0.00005f, 100, -50, 0, 0.2f);
  const SpringSample under = spring_solve(0.4f, 0.001f, 100, -50, 0, 0.2f);
  EXPECT_EQ(near.position, critical.position);
  EXPECT_EQ(near.velocity, critical.velocity);
  EXPECT_NE(under.position, critical.position);
  EXPECT_NEAR(under.position, critical.position, 0.1);
}

// x'' = -w^2 x - 2 z w x', integrated in double with small RK4 steps.
SpringSample integrate(double duration, double bounce, double x, double v, double t) {
  const double w = 2 * M_PI / duration;
  const double z = bounce >= 0 ? 1 - bounce : 1 / (1 + bounce);
  auto acc = [&](double px, double pv) { return -w * w * px - 2 * z * w * pv; };
  const int n = 20000;
  const double h = t / n;
  for (int i = 0; i < n; ++i) {
    const double k1x = v, k1v = acc(x, v);
    const double k2x = v + h / 2 * k1v, k2v = acc(x + h / 2 * k1x, v + h / 2 * k1v);
    const double k3x = v + h / 2 * k2v, k3v = acc(x + h / 2 * k2x, v + h / 2 * k2v);
    const double k4x = v + h * k3v, k4v = acc(x + h * k3x, v + h * k3v);
    x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
    v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
  }
  return {float(x), float(v)};
}

TEST(ScrollSpring, AgreesWithTheSpringEquation) {
  struct Case {
    float bounce;  // -0.5: z = 2, over-damped; 0.5: z = 0.5, under-damped
    float velocity;
  };
  for (Case c : {Case{-0.5f, 0}, Case{-0.2f, 300}, Case{0, 0}, Case{0, -800}, Case{0.3f, 0},
                 Case{0.5f, 200}, Case{0.9f, 0}}) {
    for (float t : {0.01f, 0.1f, 0.35f, 1.0f}) {
      const SpringSample got = spring_solve(0.5f, c.bounce, 140, c.velocity, 40, t);
      const SpringSample want = integrate(0.5, c.bounce, 100, c.velocity, t);
      EXPECT_NEAR(got.position - 40, want.position, 2e-3 * 100) << c.bounce << " at " << t;
      EXPECT_NEAR(got.velocity, want.velocity, 2e-3 * 1300) << c.bounce << " at " << t;
    }
  }
}

TEST(ScrollSpring, OnlyBounceOvershoots) {
  float lowest_over = 1, lowest_under = 1;
  for (int i = 1; i <= 200; ++i) {
    lowest_over = std::min(lowest_over, spring_solve(0.3f, -0.5f, 1, 0, 0, i * 0.005f).position);
    lowest_under = std::min(lowest_under, spring_solve(0.3f, 0.5f, 1, 0, 0, i * 0.005f).position);
  }
  EXPECT_GE(lowest_over, 0);
  EXPECT_LT(lowest_under, -0.1f);
}

TEST(ScrollSpring, StepsDoNotChangeTheResult) {
  for (float bounce : {-0.4f, 0.0f, 0.6f}) {
    const SpringSample once = spring_solve(0.32f, bounce, 300, 0, 0, 0.1f);
    SpringSample s{300, 0};
    for (int i = 0; i < 24; ++i)
      s = spring_solve(0.32f, bounce, s.position, s.velocity, 0, 0.1f / 24);
    EXPECT_NEAR(s.position, once.position, 0.01) << bounce;
    EXPECT_NEAR(s.velocity, once.velocity, 0.1) << bounce;
  }
}

}  // namespace
}  // namespace zarn::scroll_spring_test
