#pragma once
// One animated f32 value with its own physics, moved toward its target in fixed substeps of
// 1/240 s: the animated heights of virtual-stack rows and, wrapped in a `DelayedMotion`, a scroll
// viewport's display displacement. Flags select the integrator (a stiffening ramp for growing
// values, an exact spring that never overshoots, a speed-limited spring, a spring that lengthens
// with distance); around them sit the jump limit with its hold, the payout that turns jumps into
// scroll corrections, the lead that keeps the axis awake while content arrives, and the coupling
// that reports movement to anchors.
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>

#include "zarn/src/el/scroll_props.h"

namespace zarn {

inline constexpr float kSubstep = 1.0f / 240.0f;  // 0.004166667 s
inline constexpr uint32_t kMaxSubsteps = 240;     // per frame; time beyond is dropped

// The axis' own spring. Variant 1 also brings its own lead limit.
struct OwnSpring {
  uint8_t variant = 0;  // 0 or 1
  float limit = 0;
  float duration = 0;  // seconds
  float bounce = 0;
};

// A linear function of the position that falls to 0 at the target.
struct Payout {
  uint32_t kind = 0;  // 0 none; 1: max(a - x, 0); 2: max(b x + a, 0)
  float a = 0;
  float b = 0;
};

struct MotionAxis {
  std::optional<float> hold;      // intermediate goal: reached, the axis jumps to `target`
  std::optional<float> coupling;  // factor of the movement reported to anchors
  bool ramp = false;              // integrate with the ramp while `target` is above `position`
  float ramp_time = 0;            // s
  std::optional<OwnSpring> own_spring;
  float jump_limit = std::numeric_limits<float>::infinity();  // movement beyond is instantaneous
  bool shrinking = false;  // `target` was below `position` at the last retarget
  Payout payout;
  float position = 0;
  float velocity = 0;  // units per second
  float target = 0;
  float elapsed = 0;       // s of motion since the axis last started from rest
  float lead = 0;          // keeps the axis unsettled while > 0.01
  float min_duration = 0;  // s; > 0 also selects the tight settle thresholds
  float start_distance = 0;
  float paid_out = 0;            // payout settled by jumps, taken by the virtual stack motion
  float impulse = 0;             // grows with upward retargets while `boost` is set
  bool boost = false;            // capped-spring mode
  bool distance_scaled = false;  // the spring's duration grows with `start_distance`
};

// The animated heights of virtual-stack rows, by the row's stable node id.
using RowHeights = std::unordered_map<uint64_t, MotionAxis>;

// Value of the payout at `x`.
float payout_at(const Payout& p, float x);

// Clears hold, coupling, ramp, own spring and payout, zeroes every number from `position` to
// `impulse` and both mode flags; `ramp_time`, `jump_limit` and `shrinking` stay.
void axis_reset_to_rest(MotionAxis& a);

// The one settle test of every animated scroll value: tight thresholds (1/128, 0.5) when the
// target is 0 or a minimum duration is set, loose ones (1/16, 1.5) otherwise; the lead at most
// 0.01.
bool axis_settled(const MotionAxis& a);

// One substep of 1/240 s. `limited` caps the speed at 450. A declared spring outside
// (0, 10000) s or a bounce outside (-1, 1) stops the program.
void scroll_spring_step(MotionAxis& a, const MotionConfig& c, bool limited, float duration,
                        float bounce);

// Re-plans the axis toward `h`: applies the jump limit (a shrink from beyond it jumps down to it;
// a growth beyond it holds there first) and re-plans the payout so that it still pays what it
// owes at the current position and nothing at `h`. A change of 1e-4 or less does nothing.
void scroll_animator_retarget(MotionAxis& a, float h);

// An axis that waits 0.12 s after it is armed before it moves, and carries the time its
// substeps did not use from frame to frame.
struct DelayedMotion {
  bool running = false;
  float carry = 0;                   // s
  double armed_at = 0;               // runtime clock, s; -infinity after every step
  float reset_viewport[2] = {0, 0};  // viewport width and height at the last reset
  MotionAxis axis;
};

inline constexpr double kDelayedMotionWait = 0.12;  // s

// At rest, not running, no carry, armed at 0 (so that it starts at once), with the viewport size.
void delayed_motion_reset(DelayedMotion& m, float viewport_width, float viewport_height);

void delayed_motion_step(DelayedMotion& m, bool arm, const MotionConfig& c, double now, float dt);

}  // namespace zarn
