#pragma once
// The plain values one commit reads of the turn, the build and the runtime's other parts, apart
// from the commit state so that readers of them need not read the motion scene.
#include <cstdint>
#include <optional>

#include "zarn-motion/src/store/clocks.h"
#include "zarn/src/runtime/element_motion/commit_types.h"
#include "zarn/src/runtime/records/turn_effects.h"

namespace zarn {

// The plain values one commit reads besides the runtime's retained state.
struct CommitInputs {
  // The turn's requests.
  uint8_t layout_level = 0;      // 0 nothing, 1 light, 2 full
  bool animation_hint = false;   // nothing in the commit animates
  bool relayout_first = false;   // a relayout without rebuild
  bool relayout_second = false;  // the same, for a window resize
  std::optional<TransitionOverride> transition;
  bool matched_mark = false;  // matched elements that fly stay marked in the flight plan

  // What the build ran with.
  float time_scale = 1.0f;
  uint8_t reduced_motion = 0;
  uint8_t caret_walk = 0;
  ChromeRecord chrome;

  // The runtime's window and clocks.
  float device_scale = 1.0f;
  float viewport_w = 0.0f;
  float viewport_h = 0.0f;
  std::optional<float> work_area_height;  // the monitor's work area, logical px
  bool virtual_clock = true;              // the runtime has no real-clock start instant
  motion::MotionClockInputs clock;
  double frame_step = 0;  // this frame's motion time step, s
  bool unseen_presence = true;
  bool scroll_override_keyed = false;  // a keyed scroll override names an element
  LastPaint paint;

  // Timing: milliseconds of the apply are added to these when present.
  double* perf_ms = nullptr;
  double* trace_ms = nullptr;
};

// The turn's requests as the commit reads them.
CommitInputs commit_inputs_of(const TurnEffects& effects);

}  // namespace zarn
