#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "zarn-motion/src/animated_value.h"
#include "zarn-motion/src/segment.h"

namespace zarn::motion::segment_test {
namespace {

constexpr float kEps = 1.0f / 1024.0f;
constexpr float kVeps = 10.0f / 1024.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

MotionSegment spring(float duration, float bounce, float offset, float velocity = 0, double start = 0) {
  return segment_spring_build(duration, bounce, start, offset, velocity, kEps, kVeps);
}

TEST(Segment, SpringSettleTimes) {
  // Critically damped from -1 at rest: the velocity bound decides.
  MotionSegment a = spring(0.32f, 0, -1);
  EXPECT_EQ(a.kind, SegmentKind::Critical);
  EXPECT_NEAR(a.c[4], 19.635f, 1e-3f);
  EXPECT_NEAR(a.end, 0.504, 0.002);
  MotionSegment b = spring(0.18f, 0, -1, 0, 2.0);
  EXPECT_NEAR(b.end - 2.0, 0.302, 0.002);
  // At the end the offset and velocity are within the thresholds.
  MotionSegment live = a;
  live.end = 1e9;
  LaneSample s = segment_sample(live, a.end);
  EXPECT_LE(std::fabs(s.offset), kEps);
  EXPECT_LE(std::fabs(s.velocity), kVeps * 1.001f);
  LaneSample before = segment_sample(live, a.end - 0.01);
  EXPECT_GT(std::fabs(before.velocity), kVeps);
}

// Springs built again with the same inputs (as a commit does for many nodes) are the same
// spring moved to their own start; any input that differs, even by a bit, gives its own.
TEST(Segment, SpringsOfTheSameInputsDifferOnlyInTheirStart) {
  const MotionSegment first = spring(0.3f, 0.2f, -40, 5, 1.0);
  for (int round = 0; round < 3; ++round) {
    for (double start : {1.0, 7.25, 1e6}) {
      const MotionSegment s = spring(0.3f, 0.2f, -40, 5, start);
      EXPECT_EQ(s.start, start);
      EXPECT_EQ(s.end, start + (first.end - first.start));
      EXPECT_EQ(s.kind, first.kind);
      for (int i = 0; i < 6; ++i) EXPECT_EQ(s.c[i], first.c[i]);
    }
    // More distinct springs than are remembered, between the rounds.
    for (int k = 1; k <= 12; ++k) (void)spring(0.3f, 0.2f, float(-k), 5);
  }
  const MotionSegment other = spring(0.3f, 0.2f, std::nextafter(-40.0f, 0.0f), 5, 1.0);
  EXPECT_NE(other.c[0], first.c[0]);
  EXPECT_EQ(spring(0.3f, 0.2f, 0, 0, 3.0).kind, SegmentKind::Rest);
  EXPECT_EQ(spring(0.3f, 0.2f, kNaN, 0, 3.0).kind, SegmentKind::Rest);
}

struct SpringInputs {
  float duration, bounce, offset, velocity;
};

// The segment a thread of its own builds, with nothing remembered yet.
MotionSegment spring_in_fresh_thread(const SpringInputs& k, double start) {
  MotionSegment out;
  std::thread([&] { out = spring(k.duration, k.bounce, k.offset, k.velocity, start); }).join();
  return out;
}

// Lanes asking for a few keys in turn, a key changed mid-run, more keys than are remembered and
// a key from before them: each answer is the one built afresh, bit for bit.
TEST(Segment, RememberedSpringsMatchFreshOnes) {
  const SpringInputs l{0.3f, 0, -0.08f, 0}, a{0.3f, 0, 0.02f, 0}, b{0.3f, 0, -0.11f, 0};
  const SpringInputs a2{0.3f, 0, std::nextafter(0.02f, 1.0f), 0}, bouncy{0.5f, 0.3f, -0.08f, 1};
  std::vector<SpringInputs> asks;
  for (int row = 0; row < 4; ++row) asks.insert(asks.end(), {l, a, b});
  asks.insert(asks.end(), {l, a2, b, l, a, b, bouncy, l});
  for (int k = 1; k <= 10; ++k) asks.push_back({0.3f, 0, float(k), 0});
  asks.insert(asks.end(), {a, b, l, a, b});
  for (size_t n = 0; n < asks.size(); ++n) {
    SCOPED_TRACE(n);
    const double start = 0.25 * double(n);
    const MotionSegment got = spring(asks[n].duration, asks[n].bounce, asks[n].offset, asks[n].velocity, start);
    const MotionSegment want = spring_in_fresh_thread(asks[n], start);
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.start, want.start);
    EXPECT_EQ(got.end, want.end);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got.c[i], want.c[i]);
  }
}

TEST(Segment, SpringRegimes) {
  EXPECT_EQ(spring(1, 0, 1).kind, SegmentKind::Critical);
  EXPECT_EQ(spring(1, 0.00005f, 1).kind, SegmentKind::Critical);
  EXPECT_EQ(spring(1, 0.5f, 1).kind, SegmentKind::Underdamped);
  EXPECT_EQ(spring(1, -0.5f, 1).kind, SegmentKind::Overdamped);
  for (float bounce : {0.5f, -0.5f, 0.0f}) {
    MotionSegment s = spring(0.4f, bounce, 3, -2, 1.0);
    // Local time 0 reproduces the start offset and velocity.
    LaneSample at0 = segment_sample(s, 0.5);
    EXPECT_NEAR(at0.offset, 3, 1e-5f) << bounce;
    EXPECT_NEAR(at0.velocity, -2, 1e-4f) << bounce;
    EXPECT_EQ(segment_sample(s, s.end).offset, 0.0f);
    EXPECT_EQ(segment_sample(s, s.end).velocity, 0.0f);
    EXPECT_LE(s.end - s.start, 120.0);
  }
  // The under-damped spring overshoots the target on its way.
  MotionSegment u = spring(0.4f, 0.5f, -1);
  float lowest = 0;
  for (int i = 0; i < 100; ++i) lowest = std::max(lowest, segment_sample(u, i * 0.01).offset);
  EXPECT_GT(lowest, 0.05f);
}

TEST(Segment, AlreadyWithinThresholdsEndsAtStart) {
  MotionSegment s = spring(0.3f, 0, 0.0001f, 0, 5.0);
  EXPECT_EQ(s.end, 5.0);
  // A large velocity towards the target puts the extremum beyond the threshold.
  MotionSegment t = spring(0.3f, 0, 0.0001f, -5, 5.0);
  EXPECT_GT(t.end, 5.0);
}

TEST(Segment, SettleCap) {
  MotionSegment s = spring(9000.0f, 0.0f, 1e6f);
  EXPECT_EQ(s.end, 120.0);
  Transition d = Transition::decay(0.0001f);
  MotionSegment ds = segment_from_transition(d, 0, 0, 1e6f, kEps, kVeps);
  EXPECT_EQ(ds.kind, SegmentKind::Decay);
  EXPECT_EQ(ds.c[1], 0.001f);
  EXPECT_LE(ds.end, 120.0);
}

TEST(Segment, RestingCases) {
  const double inf = std::numeric_limits<double>::infinity();
  const MotionSegment cases[] = {
      spring(0.3f, 0, 0, 0),
      segment_from_transition(Transition::eased(0.3f, Easing::linear()), 1, 0, 0, kEps, kVeps),
      segment_from_transition(Transition::eased(0, Easing::linear()), 1, 5, 1, kEps, kVeps),
      segment_from_transition(Transition::eased(-1, Easing::linear()), 1, 5, 1, kEps, kVeps),
      segment_from_transition(Transition::cubic(0, 3), 1, 5, 1, kEps, kVeps),
      segment_from_transition(Transition::decay(4), 1, 5, 0, kEps, kVeps),
      segment_from_transition(Transition::instant(), 1, 5, 3, kEps, kVeps),
  };
  for (const MotionSegment& s : cases) {
    EXPECT_EQ(s.kind, SegmentKind::Rest);
    EXPECT_EQ(s.end, -inf);
    EXPECT_EQ(segment_sample(s, 0.0).offset, 0.0f);
    EXPECT_EQ(segment_sample(s, 100.0).velocity, 0.0f);
  }
}

// The limits of data springs never change a spring made by spring_new: a bounce of 0.9995 or a
// duration of 9999.5 s moves as given, not as 0.999 or 9999 would.
TEST(Segment, CheckedSpringsKeepTheirValues) {
  struct Case {
    float duration, bounce, limited_duration, limited_bounce;
  };
  const Case cases[] = {{1.0f, 0.9995f, 1.0f, 0.999f},
                        {1.0f, -0.9995f, 1.0f, -0.999f},
                        {9999.5f, 0.0f, 9999.0f, 0.0f}};
  for (const Case& c : cases) {
    const Spring given = spring_new(c.duration, c.bounce);
    const MotionSegment own = spring(given.duration, given.bounce, 5, 1);
    const MotionSegment limited = spring(c.limited_duration, c.limited_bounce, 5, 1);
    const bool same = own.end == limited.end && std::equal(std::begin(own.c), std::end(own.c), limited.c);
    EXPECT_FALSE(same) << c.duration << " " << c.bounce;
  }
}

TEST(Segment, DataSpringsNeverTurnToNaN) {
  // Springs read from data reach the builder unchecked: they must end at once, not in NaN.
  for (float d : {0.0f, -1.0f, kNaN, std::numeric_limits<float>::infinity()}) {
    MotionSegment s = spring(d, 0, 5, 1);
    EXPECT_EQ(s.kind, SegmentKind::Rest) << d;
    EXPECT_EQ(transition_spring_from_data(d, 0).kind, TransitionKind::Instant);
  }
  MotionSegment b = spring(0.3f, kNaN, 5, 1);
  EXPECT_EQ(b.kind, SegmentKind::Critical);
  MotionSegment c = spring(0.3f, 1.0f, 5, 1);
  EXPECT_FALSE(std::isnan(segment_sample(c, 0.1).offset));
  Transition t = transition_spring_from_data(20000, -3);
  EXPECT_EQ(t.kind, TransitionKind::Spring);
  EXPECT_LT(t.param, 10000.0f);
  EXPECT_GT(t.extra, -1.0f);
  EXPECT_EQ(segment_from_transition(Transition::eased(kNaN, Easing::linear()), 0, 1, 0, kEps, kVeps).kind,
            SegmentKind::Rest);
  // A NaN or infinite distance or velocity ends at once rather than after the two-minute cap.
  const float inf = std::numeric_limits<float>::infinity();
  for (const Transition& tr : {Transition::spring(spring_new(0.3f, 0.2f)), Transition::eased(0.3f, Easing::linear()),
                               Transition::decay(3), Transition::cubic(0.3f, 0)}) {
    // (a decay ignores the distance: only its velocity counts)
    if (tr.kind != TransitionKind::Decay) {
      EXPECT_EQ(segment_from_transition(tr, 0, kNaN, 1, kEps, kVeps).kind, SegmentKind::Rest);
    }
    EXPECT_EQ(segment_from_transition(tr, 0, 1, inf, kEps, kVeps).kind, SegmentKind::Rest);
    EXPECT_EQ(segment_from_transition(tr, 0, 1, kNaN, kEps, kVeps).kind, SegmentKind::Rest);
  }
}

TEST(Segment, SampleBeforeStartUsesLocalTimeZero) {
  const float x0 = 2, v0 = -3;
  MotionSegment eased = segment_from_transition(Transition::eased(0.5f, Easing::ease_in_out()), 10, x0, v0, kEps, kVeps);
  LaneSample e = segment_sample(eased, 9);
  EXPECT_EQ(e.offset, x0);
  EXPECT_FLOAT_EQ(e.velocity, v0);  // ease-in-out starts with slope 0
  MotionSegment lin = segment_from_transition(Transition::eased(0.5f, Easing::linear()), 10, x0, v0, kEps, kVeps);
  EXPECT_FLOAT_EQ(segment_sample(lin, 9).velocity, v0 - x0 / 0.5f);
  MotionSegment decay = segment_from_transition(Transition::decay(4), 10, x0, v0, kEps, kVeps);
  EXPECT_FLOAT_EQ(segment_sample(decay, 9).offset, 3.0f / 4.0f);
  EXPECT_FLOAT_EQ(segment_sample(decay, 9).velocity, v0);
  MotionSegment cubic = segment_from_transition(Transition::cubic(0.5f, 4), 10, x0, v0, kEps, kVeps);
  EXPECT_EQ(segment_sample(cubic, 9).offset, x0);
  EXPECT_EQ(segment_sample(cubic, 9).velocity, v0);
}

TEST(Segment, CubicAndEasedEnds) {
  MotionSegment cubic = segment_from_transition(Transition::cubic(0.5f, 4), 0, 2, -3, kEps, kVeps);
  for (double t : {0.5, 3.0}) {
    LaneSample s = segment_sample(cubic, t);
    EXPECT_NEAR(s.offset, 0, 1e-5f);
    EXPECT_NEAR(s.velocity, 4, 1e-4f);
  }
  MotionSegment steps =
      segment_from_transition(Transition::eased(1, Easing::steps(4, StepJump::JumpEnd)), 0, 2, 1, kEps, kVeps);
  LaneSample m = segment_sample(steps, 0.5);
  EXPECT_FLOAT_EQ(m.offset, 0.5f * 2 + 1 * 0.5f * 0.25f);
  EXPECT_FLOAT_EQ(m.velocity, 1 * 0.5f * (1 - 1.5f));
  EXPECT_EQ(segment_sample(steps, 2).offset, 0.0f);
}

TEST(Segment, DecayEnd) {
  MotionSegment d = segment_from_transition(Transition::decay(2), 0, 0, 10, kEps, kVeps);
  // offset -5 e^{-2t}: ln(5 / eps) / 2 against ln(10 / veps) / 2.
  const double expect = std::max(std::log(5.0 / kEps), std::log(10.0 / kVeps)) / 2.0;
  EXPECT_NEAR(d.end, expect, 1e-9);
}

TEST(AnimatedValue, RetargetsContinuously) {
  AnimatedValue v = animated_value_new(Transition::spring(spring_new(0.3f, 0)));
  EXPECT_EQ(animated_value_at(v, 0), 0.0f);
  animated_value_animate_to(v, 1, 0);
  const float mid = animated_value_at(v, 0.1);
  EXPECT_GT(mid, 0.0f);
  EXPECT_LT(mid, 1.0f);
  v.transition = Transition::eased(0.2f, Easing::linear());
  animated_value_animate_to(v, -1, 0.1);
  EXPECT_FLOAT_EQ(animated_value_at(v, 0.1), mid);
  EXPECT_EQ(animated_value_at(v, 5), -1.0f);
  animated_value_shift(v, 1.0);
  EXPECT_FLOAT_EQ(animated_value_at(v, 1.1), mid);
  EXPECT_EQ(v.segments[5].end, -std::numeric_limits<double>::infinity());
}

TEST(SpringDeath, OutOfRange) {
  EXPECT_DEATH(spring_new(0, 0), "spring duration must be positive seconds");
  EXPECT_DEATH(spring_new(10000, 0), "spring duration must be positive seconds");
  EXPECT_DEATH(spring_new(kNaN, 0), "spring duration must be positive seconds");
  EXPECT_DEATH(spring_new(1, 1), "spring bounce must be in \\(-1, 1\\)");
  EXPECT_DEATH(spring_new(1, -1), "spring bounce must be in \\(-1, 1\\)");
  EXPECT_DEATH(spring_new(1, kNaN), "spring bounce must be in \\(-1, 1\\)");
}

}  // namespace
}  // namespace zarn::motion::segment_test
