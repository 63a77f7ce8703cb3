/*
 * Derives repeating and one-pass animation values from a clock time, so that sampling advances
 * nothing: a state holds its start, its period and the phase carried over, and the samplers work
 * out the rest. Loops switch on and off by a spring on the level, which scales pulses and offsets,
 * while sequences are restarted or stopped outright. Changes to a spec or to activity rewrite the
 * state, and the samplers then read it on the same clock. Keyframes differ in taking their phase
 * from the host time.
 */
#include "zarn-motion/src/looping.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/log.h"
#include "zarn-motion/src/segment.h"

namespace zarn::motion {

namespace {

double frac(double x) {
  // fmod keeps the sign of its input, so a negative remainder is lifted by one: -0.25 gives 0.75.
  double f = std::fmod(x, 1.0);
  return f < 0 ? f + 1.0 : f;
}

void check_period(double period) {
  if (!(std::isfinite(period) && period > 0.0)) fatal("assertion failed: spec.period.is_finite() && spec.period > 0.0");
}

void check_delay(double delay) {
  if (!(std::isfinite(delay) && delay >= 0.0)) fatal("assertion failed: spec.delay.is_finite() && spec.delay >= 0.0");
}

bool is_sequence(const LoopCurve& c) { return std::holds_alternative<LoopSequence>(c); }

double running_phase(const LoopState& s, double now) {
  if (s.stopped) return 1.0;
  // Before start the elapsed time counts as 0, which holds phase0 through the delay. With start
  // 10, period 2 and phase0 0.25, time 13 gives 1.75 and so phase 0.75.
  return frac(std::max(now - s.start, 0.0) / s.period + s.phase0);
}

}  // namespace

bool sequence_steps_eq(const std::vector<SequenceStep>& a, const std::vector<SequenceStep>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].at != b[i].at || a[i].value != b[i].value || a[i].scale != b[i].scale ||
        !easing_eq(a[i].easing, b[i].easing)) {
      return false;
    }
  }
  return true;
}

bool loop_curve_eq(const LoopCurve& a, const LoopCurve& b) {
  // std::get below throws on a different alternative, so the indexes must match first.
  if (a.index() != b.index()) return false;
  if (auto* x = std::get_if<LoopOffset>(&a)) {
    auto& y = std::get<LoopOffset>(b);
    return easing_eq(x->easing, y.easing) && x->from == y.from && x->to == y.to;
  }
  if (auto* x = std::get_if<LoopPulse>(&a)) {
    auto& y = std::get<LoopPulse>(b);
    return x->from == y.from && x->to == y.to;
  }
  if (auto* x = std::get_if<LoopKeyframes>(&a)) {
    auto& y = std::get<LoopKeyframes>(b);
    return x->points == y.points && x->cycle == y.cycle && x->phase_shift == y.phase_shift &&
           x->still == y.still && x->extra == y.extra;
  }
  if (auto* x = std::get_if<LoopSequence>(&a)) {
    auto& y = std::get<LoopSequence>(b);
    return sequence_steps_eq(x->steps, y.steps) && x->extra == y.extra;
  }
  if (std::holds_alternative<LoopSpin>(a)) return true;
  auto& x = std::get<LoopOffsetInOut>(a);
  auto& y = std::get<LoopOffsetInOut>(b);
  return x.from == y.from && x.to == y.to;
}

LoopState loop_state_new(const LoopSpec& spec, double now) {
  check_period(spec.period);
  check_delay(spec.delay);
  LoopState s;
  s.stopped = false;
  s.start = now + spec.delay;
  s.level = animated_value_new(Transition::instant());
  s.level.targets[0] = 1.0f;
  s.curve = spec.curve;
  s.period = spec.period;
  s.delay = spec.delay;
  s.phase0 = 0.0;
  return s;
}

void loop_apply_spec(LoopState& state, const LoopSpec& spec, double now) {
  check_period(spec.period);
  if (spec.period == state.period && spec.delay == state.delay && loop_curve_eq(spec.curve, state.curve)) return;
  // A sequence on either side starts over from now plus the delay, back at full strength.
  if (is_sequence(state.curve) || is_sequence(spec.curve)) {
    state = loop_state_new(spec, now);
    return;
  }
  if (state.stopped) {
    state.phase0 = 1.0;
  } else {
    // Must run before the period and start are replaced: the phase reached under the old period
    // becomes the new phase0, so the loop goes on without a jump. Start 0, period 2 and time 3
    // give 0.5. A start still in the future is kept.
    state.phase0 = frac(std::max(now - state.start, 0.0) / state.period + state.phase0);
    state.start = std::max(state.start, now);
  }
  state.curve = spec.curve;
  state.period = spec.period;
  state.delay = spec.delay;
}

void loop_set_active(LoopState& state, bool on, double now) {
  if (is_sequence(state.curve)) {
    // The level target still holds the previous on state here, so this has to precede the
    // retargeting below. Going from off to on restarts the pass; switching on twice lets it run.
    if (on && state.level.targets[0] == 0.0f) {
      state.stopped = false;
      state.start = now + state.delay;
    } else if (!on) {
      state.stopped = true;
    }
  }
  const float target = on ? 1.0f : 0.0f;
  if (target == state.level.targets[0]) return;
  state.level.transition = Transition::spring(spring_new(0.18f, 0.0f));
  animated_value_animate_to(state.level, target, now);
}

void loop_shift_times(LoopState& state, double dt) {
  // Moving start by the same dt as the clock keeps the elapsed time unchanged.
  if (!state.stopped) state.start += dt;
  animated_value_shift(state.level, dt);
}

bool loop_is_running(const LoopState& state, double now) {
  if (state.stopped) return false;
  if (is_sequence(state.curve)) return state.start <= now && now < state.start + state.period;
  if (now >= state.start && state.level.targets[0] > 0.0f) return true;
  // Once switched off, or while waiting for the start, a loop needs frames until its level has
  // finished.
  return now < state.level.segments[0].end;
}

std::optional<SequenceSample> sequence_sample(const LoopState& state, bool reduce_motion, double now) {
  const auto* seq = std::get_if<LoopSequence>(&state.curve);
  if (!seq) return std::nullopt;
  const auto& steps = seq->steps;
  if (steps.empty()) fatal("a loop sequence needs at least one step");
  const double total = steps.back().at;
  // The elapsed share of the period is mapped onto the steps' axis: with steps at 0, 1 and 4 and
  // half the period gone, c is 2, a third of the way from the second step to the third. A stopped
  // or reduced sequence takes the end.
  const double c = (reduce_motion || state.stopped) ? total
                                                    : std::clamp((now - state.start) / state.period, 0.0, 1.0) * total;
  if (c <= 0.0) return SequenceSample{steps[0].easing, steps[0].at, steps[0].value, steps[0].scale};
  for (size_t i = 1; i < steps.size(); ++i) {
    if (steps[i].at > c) {
      const SequenceStep& a = steps[i - 1];
      const SequenceStep& b = steps[i];
      const float h = static_cast<float>((c - a.at) / (b.at - a.at));
      const float o = easing_eval(b.easing, h).value;
      return SequenceSample{b.easing, c, a.value + (b.value - a.value) * o,
                            std::max(a.scale + (b.scale - a.scale) * o, 0.0f)};
    }
  }
  const SequenceStep& last = steps.back();
  return SequenceSample{last.easing, total, last.value, last.scale};
}

float looping_sample(const LoopState& state, bool reduce_motion, double now, double host_time) {
  const LoopCurve& curve = state.curve;
  if (reduce_motion) {
    if (auto* p = std::get_if<LoopPulse>(&curve)) return p->from;
    if (auto* k = std::get_if<LoopKeyframes>(&curve)) return k->still;
    if (is_sequence(curve)) return sequence_sample(state, true, now)->value;
    if (std::holds_alternative<LoopSpin>(curve)) return 0.0f;
    return 1.0f;
  }
  if (is_sequence(curve)) return sequence_sample(state, false, now)->value;
  const double phase = running_phase(state, now);
  if (auto* p = std::get_if<LoopPulse>(&curve)) {
    const float ph = static_cast<float>(phase);
    // A triangle wave brings the pulse back without a jump: phases 0.25 and 0.75 both give 0.5,
    // and 0.5 gives 1.
    const float tri = ph < 0.5f ? 2.0f * ph : 2.0f * (1.0f - ph);
    const float e = easing_cubic_bezier(0.42f, 0.0f, 0.58f, 1.0f, tri).value;
    const float level = animated_value_at(state.level, now);
    return p->from + level * (p->to - p->from) * e;
  }
  if (auto* k = std::get_if<LoopKeyframes>(&curve)) {
    if (k->points.empty()) return 1.0f;
    // Host time rather than start drives this, so loops with equal cycle and shift stay in step
    // whenever they began.
    const float g = static_cast<float>(frac(host_time / double(k->cycle) - double(k->phase_shift)));
    for (size_t i = 0; i < k->points.size(); ++i) {
      const EasingPoint& b = k->points[i];
      if (b.x >= g) {
        if (i == 0) return b.y;
        const EasingPoint& a = k->points[i - 1];
        const float dx = std::max(b.x - a.x, 1e-6f);
        return a.y + (b.y - a.y) * ((g - a.x) / dx);
      }
    }
    return k->points.back().y;
  }
  if (std::holds_alternative<LoopSpin>(curve)) return static_cast<float>(phase) * kTwoPi;
  return 1.0f;  // the offset loops' output is two-dimensional
}

std::optional<LoopVec2> looping_value_at(const LoopState& state, bool reduce_motion, double now) {
  Easing easing;
  LoopVec2 from, to;
  if (auto* o = std::get_if<LoopOffset>(&state.curve)) {
    easing = o->easing;
    from = o->from;
    to = o->to;
  } else if (auto* io = std::get_if<LoopOffsetInOut>(&state.curve)) {
    easing = Easing::ease_in_out();
    from = io->from;
    to = io->to;
  } else {
    return std::nullopt;
  }
  const float e = reduce_motion ? 0.5f : easing_eval(easing, static_cast<float>(running_phase(state, now))).value;
  const float level = animated_value_at(state.level, now);
  // The level scales the whole offset, so switching off settles at the origin; a pulse settles at
  // its from value.
  return LoopVec2{(from.x + (to.x - from.x) * e) * level, (from.y + (to.y - from.y) * e) * level};
}

}  // namespace zarn::motion
