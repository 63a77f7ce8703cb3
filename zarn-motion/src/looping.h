#pragma once
// Repeating animations an element carries for as long as it shows them, and one-pass sequences.
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "zarn-motion/src/animated_value.h"
#include "zarn-motion/src/easing.h"
#include "zarn-motion/src/ids.h"

namespace zarn::motion {

struct LoopVec2 {
  float x = 0, y = 0;
  friend bool operator==(const LoopVec2&, const LoopVec2&) = default;
};

struct SequenceStep {
  Easing easing;  // the curve that arrives at this step from the previous one
  double at = 0;  // on the sequence's own axis; the last step's `at` is its length
  float value = 0;
  float scale = 1;
};

struct LoopOffset {
  Easing easing;
  LoopVec2 from, to;
};
struct LoopPulse {
  float from = 0, to = 0;
};
struct LoopKeyframes {
  std::vector<EasingPoint> points;
  float cycle = 1;  // seconds
  float phase_shift = 0;
  float still = 0;
  float extra = 0;  // compared, not otherwise used
};
struct LoopSequence {
  std::vector<SequenceStep> steps;
  double extra = 0;  // compared, not otherwise used
};
struct LoopSpin {};
struct LoopOffsetInOut {
  LoopVec2 from, to;
};

using LoopCurve = std::variant<LoopOffset, LoopPulse, LoopKeyframes, LoopSequence, LoopSpin, LoopOffsetInOut>;

struct LoopSpec {
  LoopCurve curve;
  double period = 1;  // seconds, finite and > 0
  double delay = 0;   // seconds, finite and >= 0
};

struct LoopState {
  bool stopped = false;
  double start = 0;  // clock time at which phase counting began
  AnimatedValue level;  // lane 0: the loop's strength, 0 off to 1 on
  LoopCurve curve;
  double period = 1;
  double delay = 0;
  double phase0 = 0;  // phase in [0, 1) reached at start
};

using LoopMap = std::unordered_map<NodeId, LoopState, NodeIdHash>;

struct SequenceSample {
  Easing easing;
  double time = 0;
  float value = 0;
  float scale = 1;
};

bool sequence_steps_eq(const std::vector<SequenceStep>& a, const std::vector<SequenceStep>& b);
bool loop_curve_eq(const LoopCurve& a, const LoopCurve& b);

// A fresh, running state at full strength; phase counting begins at now + delay.
LoopState loop_state_new(const LoopSpec& spec, double now);
void loop_apply_spec(LoopState& state, const LoopSpec& spec, double now);
void loop_set_active(LoopState& state, bool on, double now);
void loop_shift_times(LoopState& state, double dt);
bool loop_is_running(const LoopState& state, double now);
float looping_sample(const LoopState& state, bool reduce_motion, double now, double host_time);
std::optional<LoopVec2> looping_value_at(const LoopState& state, bool reduce_motion, double now);
std::optional<SequenceSample> sequence_sample(const LoopState& state, bool reduce_motion, double now);

}  // namespace zarn::motion
