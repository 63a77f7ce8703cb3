#pragma once
// The exact state of a damped spring after a time step, from its position, velocity and target.
// The spring is given as designers give it: a duration (the period of the undamped oscillation)
// and a bounce in (-1, 1), 0 critically damped. Being closed-form, the answer does not depend on
// how a span of time is cut into steps. Callers check the parameters.
namespace zarn {

struct SpringSample {
  float position = 0;
  float velocity = 0;  // units per second
};

// `t` = +infinity gives the resting state; a negative (or NaN) `t` counts as 0.
SpringSample spring_solve(float duration, float bounce, float position, float velocity,
                          float target, float t);

}  // namespace zarn
