#pragma once
// The window's one tooltip: a small state machine that paint feeds once per painted frame with
// what lies under the pointer and that user input cancels. It decides when a bubble shows (after
// the delay, or at once within the reshow window after another one hid), when it hides, and
// which target stays quiet until the pointer leaves it. `tooltip_step` is the pure transition;
// `tooltip_apply` carries its effects into the runtime's deadlines and bubble records.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn/src/runtime/records/tooltip_state.h"

namespace zarn {

namespace tooltip_signal {
struct Activity {};  // user input: a press, wheel, key, the window's first draw
struct Outside {
  double now = 0;
};
struct NoTarget {
  double now = 0;
};
struct Hover {
  TooltipTarget target;
  double now = 0;
};
struct Suppress {
  TooltipTarget target;
  double now = 0;
};
}  // namespace tooltip_signal

using TooltipSignal = std::variant<tooltip_signal::Activity, tooltip_signal::Outside, tooltip_signal::NoTarget,
                                   tooltip_signal::Hover, tooltip_signal::Suppress>;

namespace tooltip_effect {
struct WakeAt {
  double time = 0;
};
struct Hide {};
}  // namespace tooltip_effect

using TooltipEffect = std::variant<tooltip_effect::WakeAt, tooltip_effect::Hide>;

// The default wait before a bubble shows, seconds.
inline constexpr double kDefaultTooltipDelay = 0.5;

// The timing the step reads.
struct TooltipTiming {
  double delay = kDefaultTooltipDelay;
  double reshow_window = 0;
  double fade_in = 0;
  double fade_out = 0;
};

// One transition; at most two effects, in order.
std::vector<TooltipEffect> tooltip_step(TooltipPhase& phase, TooltipSignal signal, double delay, double reshow_window);

// The phase's target, when it has one.
const TooltipTarget* tooltip_phase_target(const TooltipPhase& phase);

// Whether input cancels anything now: the phase is pending, showing or suppressed.
bool tooltip_cancellable(const TooltipPhase& phase);

// Runs the step and applies its effects: a wake-up joins `deadlines` (once), a hide clears the
// visible record and hands the shown bubble to the fade-out (or drops it).
void tooltip_feed(TooltipState& state, std::vector<double>& deadlines, const TooltipTiming& timing, bool reduced_motion,
                  double now, TooltipSignal signal);

// Whether the tooltip still needs frames, and until when.
struct TooltipFrames {
  bool needed = false;
  double until = 0;
};
TooltipFrames tooltip_needs_frames(const TooltipState& state, const TooltipTiming& timing, double now);

}  // namespace zarn
