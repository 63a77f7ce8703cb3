/*
 * Evaluates the motion of a damped spring as a distance from its target, choosing the under-,
 * critically or overdamped formula by the damping ratio `z`, and adds the target back at the end.
 */
#include "zarn/src/runtime/scroll/spring_solve.h"

#include <cmath>
#include <limits>

#include "zarn-motion/src/transition.h"

namespace zarn {

namespace {

// Single-precision range: below -87 the value is 0, above 88 it is infinite.
float exp32(float x) {
  if (x < -87.0f) return 0.0f;
  if (x > 88.0f) return std::numeric_limits<float>::infinity();
  return std::exp(x);
}

}  // namespace

SpringSample spring_solve(float duration, float bounce, float position, float velocity,
                          float target, float t) {
  const float x0 = position - target;
  if (velocity == 0.0f && x0 == 0.0f) return {target, 0.0f};
  const float w = motion::kTwoPi / duration;
  // A bounce of 0.5 gives `z` 0.5, which oscillates; -0.5 gives 2, which creeps in without
  // crossing back and forth.
  const float z = bounce >= 0.0f ? 1.0f - bounce : 1.0f / (1.0f + bounce);
  // Must precede the formulas, where an infinite `t` would yield NaN from infinity times zero or
  // from the cosine.
  if (t == std::numeric_limits<float>::infinity()) return {target, 0.0f};
  if (!(t > 0.0f)) t = 0.0f;

  float x = 0, v = 0;
  // Near 1 both other branches would divide by almost zero (`wd` or `r1 - r2`).
  if (std::fabs(z - 1.0f) < 1e-4f) {
    const float a = x0;
    const float b = velocity + w * x0;
    const float e = exp32(-w * t);
    x = (a + b * t) * e;
    v = (velocity - w * b * t) * e;
  } else if (z < 1.0f) {
    const float wd = w * std::sqrt(1.0f - z * z);
    const float a = x0;
    const float b = (velocity + z * w * x0) / wd;
    const float e = exp32(-z * w * t);
    const float c = std::cos(wd * t), s = std::sin(wd * t);
    x = e * (a * c + b * s);
    v = e * (velocity * c + (-wd * x0 - z * w * b) * s);
  } else {
    const float s = std::sqrt(z * z - 1.0f);
    const float r1 = -w * (z - s);
    const float r2 = -w * (z + s);
    const float c1 = (velocity - r2 * x0) / (r1 - r2);
    const float c2 = x0 - c1;
    const float e1 = exp32(r1 * t), e2 = exp32(r2 * t);
    x = c1 * e1 + c2 * e2;
    v = c1 * r1 * e1 + c2 * r2 * e2;
  }
  return {target + x, v};
}

}  // namespace zarn
