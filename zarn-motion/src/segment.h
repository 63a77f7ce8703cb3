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

struct MotionSegment;

// A segment without its easing, as a store's lane keeps it: a re-aim rewrites every lane's, and
// only Eased ones need the 40-byte easing, which the store keeps beside it.
struct LaneSegment {
  double start = 0;
  double end = -std::numeric_limits<double>::infinity();
  float c[6] = {0, 0, 0, 0, 0, 0};
  SegmentKind kind = SegmentKind::Rest;

  // Taking a whole segment here would drop its easing without a word.
  LaneSegment& operator=(const MotionSegment&) = delete;
};

struct MotionSegment : LaneSegment {
  Easing easing;  // kind Eased only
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
// `easing` is read only when the segment is Eased.
LaneSample segment_sample(const LaneSegment& s, const Easing& easing, double now);

}  // namespace zarn::motion
