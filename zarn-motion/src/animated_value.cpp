/*
 * Keeps a moving value as a target plus the offset its segment gives at a moment; reading and
 * retargeting use lane 0, shifting moves all lanes.
 */
#include "zarn-motion/src/animated_value.h"

namespace zarn::motion {

AnimatedValue animated_value_new(const Transition& t) {
  AnimatedValue v;
  v.transition = t;
  return v;
}

float animated_value_at(const AnimatedValue& v, double now) {
  return v.targets[0] + segment_sample(v.segments[0], now).offset;
}

void animated_value_animate_to(AnimatedValue& v, float target, double now) {
  const LaneSample cur = segment_sample(v.segments[0], now);
  // Keeps the value continuous: from target 10 at offset -4 to target 20 gives -14, still 6.
  const float offset = v.targets[0] + cur.offset - target;
  v.segments[0] = segment_from_transition(v.transition, now, offset, cur.velocity, v.value_eps, v.velocity_eps);
  v.targets[0] = target;
}

void animated_value_shift(AnimatedValue& v, double dt) {
  // Infinite ends (resting segments) stay infinite under the addition.
  for (MotionSegment& s : v.segments) {
    s.start += dt;
    s.end += dt;
  }
}

}  // namespace zarn::motion
