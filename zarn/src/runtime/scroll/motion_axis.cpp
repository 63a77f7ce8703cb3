/*
 * Moves a single value towards its target in fixed substeps, using springs with speed limits.
 * Retargeting sets the goal and carries over any payout still owed; each substep then chooses one
 * way to move, updates lead and impulse, and clears leftovers once the axis has settled. The
 * delayed motion wraps such an axis: it waits after being armed, turns frame time into substeps
 * and resets the axis at the end. Position, velocity and elapsed time persist between substeps, so
 * a new target continues the motion under way.
 */
#include "zarn/src/runtime/scroll/motion_axis.h"

#include <algorithm>
#include <cmath>

#include "zarn-motion/src/transition.h"
#include "zarn/src/runtime/scroll/spring_solve.h"

namespace zarn {

namespace {

constexpr float kTightDistance = 1.0f / 128.0f;
constexpr float kTightSpeed = 0.5f;
constexpr float kLooseDistance = 1.0f / 16.0f;
constexpr float kLooseSpeed = 1.5f;
constexpr float kLongestSpring = 9999.0f;  // s, below the 10000 s a spring may not reach

// An axis returning to zero, or one with a minimum duration, must come closer and slower before it
// counts as at rest.
bool tight(const MotionAxis& a) { return a.target == 0.0f || a.min_duration > 0.0f; }

// Bounds that are not ordered (a NaN side) leave the value as it is.
float clamp_f(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

// The spring's duration for this step. The declared duration and bounce are checked as every
// spring is (fatal when out of range); what data lengthens it by (the minimum duration, the
// distance scaling) is capped instead, so that layout numbers can never stop the program.
float step_duration(const MotionAxis& a, const MotionConfig& c, float duration, float bounce) {
  // The floor keeps a zero scale from producing a zero duration; a NaN scale becomes 0.05 too.
  const float scale = std::fmax(c.duration_scale, 0.05f);
  const float D = std::fmax(duration, a.min_duration) * scale;
  // With a declared 0.3 s, a minimum of 12000 s and scale 1, this range test fails; the declared
  // 0.3 s is then checked and 9999 s returned.
  if (D > 0.0f && D < 10000.0f) {
    motion::spring_new(D, bounce);
    return D;
  }
  motion::spring_new(duration * scale, bounce);
  return kLongestSpring;  // only a minimum duration from data lengthens a valid spring this far
}

float distance_scaled_duration(float D, float start_distance) {
  // Distances up to 300 px keep the duration, and 1200 px doubles it: sqrt(1200 / 300) = 2.
  const float f = std::fmax(std::sqrt(start_distance / 300.0f), 1.0f);
  const float scaled = D * f;
  if (std::isnan(scaled)) return D;
  return std::min(scaled, kLongestSpring);
}

// A spring given to a row by data; one that is not a positive finite duration is instant.
bool own_spring_usable(const OwnSpring& s) {
  return s.duration > 0.0f && std::isfinite(s.duration) && std::fabs(s.bounce) < 1.0f;
}

void lead_and_impulse(MotionAxis& a, const MotionConfig& c) {
  const float r = a.target - a.position;
  if (a.boost || !a.own_spring) {
    // With 10 px to go the wanted lead is 15, held between `lead_min` and `lead_max`. The lead
    // climbs by at most 1.25 a step and sinks by `lead_decay` / 240, never below what is wanted.
    const float want = r > 0.25f ? std::min(c.lead_max, std::max(c.lead_min, 1.5f * r)) : 0.0f;
    if (want > a.lead) {
      a.lead = std::min(a.lead + 1.2500001f, want);
    } else {
      a.lead = std::max(a.lead - c.lead_decay / 240.0f, want);
    }
  } else {
    const float limit = a.own_spring->variant == 1 ? a.own_spring->limit : c.lead_max;
    const float want =
        std::fabs(r) > 0.25f && a.payout.kind != 1 ? std::min(limit, 1.5f * std::fabs(r)) : 0.0f;
    // With its own spring the lead still climbs gradually but drops at once to what is wanted.
    a.lead = a.lead < want ? std::min(a.lead + 2.5000002f, want) : want;
  }
  // The decay is per step: 240 steps leave about 13.5 percent of the impulse.
  a.impulse *= 0.9917013f;
}

float speed_cap(float delta, bool limited) {
  float cap = delta > 240.0f ? 960.0f : 690.0f;
  if (limited) cap = std::min(cap, 450.0f);
  return cap;
}

}  // namespace

float payout_at(const Payout& p, float x) {
  switch (p.kind) {
    case 1:
      return std::max(p.a - x, 0.0f);
    case 2:
      return std::max(p.b * x + p.a, 0.0f);
    default:
      return 0.0f;
  }
}

void axis_reset_to_rest(MotionAxis& a) {
  a.hold.reset();
  a.coupling.reset();
  a.ramp = false;
  a.own_spring.reset();
  a.payout = Payout{};
  a.position = a.velocity = a.target = a.elapsed = a.lead = 0;
  a.min_duration = a.start_distance = a.paid_out = a.impulse = 0;
  a.boost = false;
  a.distance_scaled = false;
}

// Being at the target is not enough: the lead must have drained as well, so an axis can need
// further steps after its position has stopped.
bool axis_settled(const MotionAxis& a) {
  const bool t = tight(a);
  const float e = t ? kTightDistance : kLooseDistance;
  const float w = t ? kTightSpeed : kLooseSpeed;
  return std::fabs(a.target - a.position) <= e && std::fabs(a.velocity) <= w && a.lead <= 0.01f;
}

void scroll_spring_step(MotionAxis& a, const MotionConfig& c, bool limited, float duration,
                        float bounce) {
  // This runs before the branches, so the declared spring is checked even on steps that do not use
  // D.
  const float D = step_duration(a, c, duration, bounce);
  const float goal = a.hold ? *a.hold : a.target;
  const float delta = goal - a.position;
  const bool t = tight(a);
  const float e = t ? kTightDistance : kLooseDistance;
  const float w = t ? kTightSpeed : kLooseSpeed;

  if (a.hold && std::fabs(delta) < 1.0f) {
    // The hold is reached: the rest of the way is instantaneous, and what the payout still owed
    // is settled at once.
    a.paid_out += payout_at(a.payout, a.position);
    a.payout.kind = 0;
    a.position = a.target;
    a.velocity = 0;
    a.hold.reset();
  } else if (std::fabs(delta) <= e && std::fabs(a.velocity) <= w) {
    // A hold this close was taken by the branch above, so here the goal is the target itself.
    a.position = a.target;
    a.velocity = 0;
  } else if (delta > 0.0f && a.ramp) {
    a.ramp_time = a.boost ? 0.0f : a.ramp_time + kSubstep;
    // Over 0.15 s the stiffness rises from 2.5 to 18. A strong impulse can lift it further, to 40
    // at most.
    const float p = std::min(a.ramp_time / 0.15f, 1.0f);
    const float k = 2.5f + 15.5f * p;
    const float s = clamp_f(0.25f * a.impulse, k, 40.0f);
    // This is the acceleration of a critically damped spring, bounded in both directions.
    const float acc = clamp_f(s * s * delta - 2.0f * s * a.velocity, -6000.0f, 6000.0f);
    const float cap = speed_cap(delta, limited);
    float v = std::max(a.velocity + acc / 240.0f, 8.0f * p);
    // The root is the highest speed from which a braking of 6000 px/s² still stops within `delta`.
    v = std::min({v, cap, std::sqrt(12000.0f * delta)});
    if (v / 240.0f < delta) {
      a.position += v / 240.0f;
      a.velocity = v;
    } else {
      a.position = a.target;
      a.velocity = 0;
    }
    a.elapsed += kSubstep;
  } else if (!a.boost && a.own_spring) {
    const OwnSpring& o = *a.own_spring;
    // An unusable spring yields the goal itself, which the test below turns into an immediate
    // arrival.
    const SpringSample n = own_spring_usable(o) ? spring_solve(o.duration, o.bounce, a.position,
                                                               a.velocity, goal, kSubstep)
                                                : SpringSample{goal, 0.0f};
    // Never past the goal.
    if ((delta >= 0.0f && n.position >= goal) || (delta <= 0.0f && n.position <= goal)) {
      a.position = goal;
      a.velocity = 0;
    } else {
      a.position = n.position;
      a.velocity = n.velocity;
    }
    a.elapsed += kSubstep;
  } else if (a.distance_scaled) {
    const float D2 = distance_scaled_duration(D, a.start_distance);
    const SpringSample n = spring_solve(D2, bounce, a.position, a.velocity, goal, kSubstep);
    if ((delta >= 0.0f && n.position >= a.target) || (delta <= 0.0f && n.position <= a.target)) {
      a.position = a.target;
      a.velocity = 0;
    } else {
      a.position = n.position;
      a.velocity = n.velocity;
    }
    a.elapsed += kSubstep;
  } else {
    const SpringSample n = spring_solve(D, bounce, a.position, a.velocity, goal, kSubstep);
    const float ad = std::fabs(delta);
    const float growth = 28.2f * a.elapsed;
    // The allowed speed starts at 112.5 px/s and passes the 690 cap after about 0.064 s. Growth
    // above 88 is replaced by infinity because the exponential would soon overflow a float.
    const float ramp_up =
        growth > 88.0f ? std::numeric_limits<float>::infinity() : 112.5f * std::exp(growth);
    float vmax = std::min(speed_cap(delta, limited), ramp_up);
    if (a.boost && delta > 0.0f && delta < 36.0f) {
      // For a boosted approach with 10 px left this gives (0.65 + 0.85) * 60 = 90 px/s, times the
      // approach rate.
      vmax = std::min(
          vmax, (0.65f * std::min(0.25f * delta, 1.0f) + 0.085f * delta) * 60.0f * c.approach_rate);
    }
    // Speed already above the cap is shed by about 7.5 px/s a step instead of being cut at once.
    // The last bound still wins near the goal: 1 px away allows 17 px/s.
    const float lim = std::min(
        std::max(vmax, std::min(std::fabs(a.velocity) - 7.5000005f, std::sqrt(3600.0f * ad))),
        14.0f * ad + 3.0f);
    const float m = lim / 240.0f;
    const float step = clamp_f(n.position - a.position, -m, m);
    if (delta >= 0.0f && step >= delta) {
      a.position = goal;
      a.velocity = 0;
    } else if (delta > 0.0f) {
      a.position += step;
      a.velocity = step * 240.0f;
    } else {
      // Both values are zero or negative here, so the larger one stops the move at the goal.
      a.position += std::max(step, delta);
      a.velocity = step <= delta ? 0.0f : step * 240.0f;
    }
    a.elapsed += kSubstep;
  }

  lead_and_impulse(a, c);
  if (axis_settled(a)) {
    // A shrinking axis with its own spring keeps its payout after settling; otherwise nothing more
    // is owed.
    if (!(a.own_spring && a.shrinking)) a.payout.kind = 0;
    if (!a.boost) {
      a.ramp = false;
      a.impulse = 0;
    }
  }
}

void scroll_animator_retarget(MotionAxis& a, float h) {
  // A negligible change leaves hold, payout and elapsed time untouched, so repeating the same
  // target does not restart anything.
  if (std::fabs(h - a.target) <= 1e-4f) return;
  // The payout, the settled test and the impulse all depend on the old target or position, so they
  // come before the assignments below.
  const float pay = payout_at(a.payout, a.position);
  if (axis_settled(a)) a.elapsed = 0;
  if (a.boost) a.impulse += 2.0f * std::max(h - a.target, 0.0f);
  a.target = h;
  a.start_distance = std::fabs(h - a.position);
  a.hold.reset();
  a.coupling.reset();
  if (a.own_spring) {
    a.shrinking = a.position > h;
    const float j = a.jump_limit;
    // With a jump limit of 300, shrinking from 900 to 100 jumps to 300 and animates the rest.
    // Growing from 100 to 900 animates to a hold at 300 and then jumps.
    if (a.position > h && a.position > j) {
      a.position = std::fmax(j, h);
      a.start_distance = std::fabs(h - a.position);
    } else if (h > a.position && h > j) {
      a.hold = std::fmax(j, a.position);
    }
  }
  const float dist = h - a.position;
  if (pay > 1.0f / 64.0f && std::fabs(dist) > 1.0f / 64.0f) {
    // The line keeps the owed amount at the current position and reaches zero at the target. At
    // position 100 with target 300 and 50 owed, a is 75 and b is -0.25: 75 - 25 = 50 now, 75 - 75
    // = 0 at the end.
    a.payout.a = h * pay / dist;
    a.payout.b = -pay / dist;
    a.payout.kind = a.payout.b == -1.0f ? 1 : 2;
  } else {
    a.payout.kind = 0;
  }
}

void delayed_motion_reset(DelayedMotion& m, float viewport_width, float viewport_height) {
  m.running = false;
  m.carry = 0;
  m.armed_at = 0;
  m.reset_viewport[0] = viewport_width;
  m.reset_viewport[1] = viewport_height;
  axis_reset_to_rest(m.axis);
}

void delayed_motion_step(DelayedMotion& m, bool arm, const MotionConfig& c, double now, float dt) {
  // A frame time that is not a number moves nothing and leaves the carry usable.
  if (std::isnan(dt)) dt = 0;
  // Arming again during a run stops it and starts the wait afresh, but keeps the displacement.
  if (arm) {
    m.running = false;
    m.armed_at = now;
    m.axis.velocity = 0;
  }
  if (m.axis.position <= 1.0f / 128.0f) {
    axis_reset_to_rest(m.axis);
    if (m.running) {
      m.running = false;
      m.carry = 0;
      // Minus infinity makes the wait count as already over, so the next displacement starts at
      // once unless it is armed.
      m.armed_at = -std::numeric_limits<double>::infinity();
    }
    return;
  }
  float t = 0;
  if (m.running) {
    t = m.carry + dt;
  } else {
    if (now - m.armed_at < kDelayedMotionWait) return;
    m.running = true;
    m.carry = 0;
    // Restarting the elapsed time makes the speed limit grow from its low start again.
    m.axis.elapsed = 0;
    m.axis.velocity = 0;
    t = dt;
  }
  uint32_t n = 0;
  while (t >= kSubstep) {
    if (n == kMaxSubsteps) {
      t = 0;  // a frame longer than 240 substeps drops the rest
      break;
    }
    scroll_spring_step(m.axis, c, false, c.duration, c.bounce);
    // A frame worth 2.5 substeps runs two and carries the half into the next frame, so the motion
    // does not depend on the frame rate.
    t -= kSubstep;
    ++n;
  }
  if (axis_settled(m.axis)) {
    axis_reset_to_rest(m.axis);
    m.running = false;
  } else {
    m.running = true;
  }
  m.carry = t;
  m.armed_at = -std::numeric_limits<double>::infinity();
}

}  // namespace zarn
