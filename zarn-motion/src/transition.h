#pragma once
// Spring timing and the kinds of motion a lane can take to a new target.
#include <cstdint>

#include "zarn-motion/src/easing.h"

namespace zarn::motion {

inline constexpr float kTwoPi = 6.2831855f;

struct Spring {
  float duration = 0;  // seconds, in (0, 10000)
  float bounce = 0;    // in (-1, 1): 0 critically damped, > 0 overshoots, < 0 over-damped
};

// The only constructor: values outside the ranges are programming errors and stop the program.
Spring spring_new(float duration, float bounce);

enum class TransitionKind : uint32_t { Spring = 0, Eased = 1, Decay = 2, Instant = 3, Cubic = 4 };

struct Transition {
  TransitionKind kind = TransitionKind::Instant;
  float param = 0;  // Spring, Eased, Cubic: duration (s); Decay: rate (1/s)
  float extra = 0;  // Spring: bounce; Cubic: end velocity
  Easing easing;    // Eased only

  static Transition instant() { return {}; }
  static Transition spring(Spring s) { return {TransitionKind::Spring, s.duration, s.bounce, {}}; }
  static Transition eased(float duration, Easing e) { return {TransitionKind::Eased, duration, 0, e}; }
  static Transition decay(float rate) { return {TransitionKind::Decay, rate, 0, {}}; }
  static Transition cubic(float duration, float end_velocity) {
    return {TransitionKind::Cubic, duration, end_velocity, {}};
  }
};

// A spring whose numbers come from data (styles, settings, live values) rather than code: never
// fatal. A duration that is not a positive finite number gives Instant (the motion is over at
// once); a huge duration is capped below 10000 s and the bounce is brought into (-1, 1), NaN to 0.
Transition transition_spring_from_data(float duration, float bounce);

}  // namespace zarn::motion
