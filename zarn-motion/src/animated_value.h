#pragma once
// A free-standing animated value for things that move outside the track store.
#include <array>

#include "zarn-motion/src/segment.h"

namespace zarn::motion {

inline constexpr uint32_t MAX_LANES = 16;

struct AnimatedValue {
  Transition transition;
  std::array<MotionSegment, MAX_LANES> segments{};
  std::array<float, MAX_LANES> targets{};
  float value_eps = 1.0f / 1024.0f;
  float velocity_eps = 10.0f / 1024.0f;
};

AnimatedValue animated_value_new(const Transition& t);
float animated_value_at(const AnimatedValue& v, double now);
void animated_value_animate_to(AnimatedValue& v, float target, double now);
void animated_value_shift(AnimatedValue& v, double dt);

}  // namespace zarn::motion
