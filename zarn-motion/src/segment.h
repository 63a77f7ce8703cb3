#pragma once
// Closed-form lane motion: an offset from the target that returns to zero from a start time on.
#include <cstdint>
#include <limits>

#include "zarn-motion/src/transition.h"

namespace zarn::motion {

enum class SegmentKind : uint8_t {
  Rest = 0,
  Underdamped = 1,
  Critical = 2,
  Overdamped = 3,
  Decay = 4,
  Eased = 5,
  Cubic = 6,
};

struct MotionSegment {
  Easing easing;  // kind Eased only
  double start = 0;
  double end = -std::numeric_limits<double>::infinity();
  float c[6] = {0, 0, 0, 0, 0, 0};
  SegmentKind kind = SegmentKind::Rest;
};

struct LaneSample {
  float offset = 0;
  float velocity = 0;
};

MotionSegment segment_from_transition(const Transition& t, double start, float offset, float velocity,
                                      float value_eps, float velocity_eps);
MotionSegment segment_spring_build(float duration, float bounce, double start, float offset, float velocity,
                                   float value_eps, float velocity_eps);
LaneSample segment_sample(const MotionSegment& s, double now);

}  // namespace zarn::motion
