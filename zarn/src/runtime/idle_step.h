#pragma once
// A window's runtime between turns: its clock step when nothing is queued, the wake-ups handlers
// asked for scheduled into its deadlines, what it needs of the next frame, and a turn run only
// when input waits. The window host drives these; UI thread only.
#include <cstdint>
#include <optional>
#include <vector>

#include "zarn-base/src/monotonic_clock.h"

namespace zarn {

struct Runtime;

// When set, the wake-ups left by the last turn are measured from that turn's time rather than
// from when they are scheduled. The host keeps it beside the runtime; a turn sets it.
struct WakeBase {
  bool set = false;
  double time = 0;
};

// The frame-need answers.
inline constexpr uint8_t kFrameIdle = 0;    // nothing until the earliest deadline
inline constexpr uint8_t kFrameWanted = 1;  // a frame soon
inline constexpr uint8_t kFrameNow = 2;     // a frame at once

// Inserts base + each duration into the deadlines (consumed), each time once.
void deadlines_insert(Runtime& rt, std::vector<Nanos>& durations, double base);

// The clock step: frame time := now, the waiting wake-ups scheduled from it, the due deadlines
// dropped, the application's per-turn callback run on a fresh handler record whose requests act
// at once and whose outcome joins the turn effects. True when a frame is needed. `now` is the
// clock time a caller already read; none: the runtime clock's.
bool runtime_idle_step(Runtime& rt, WakeBase& base, std::optional<double> now = std::nullopt);

// Moves the waiting wake-ups into the deadlines: from the deferred base while no deadline came
// due since, else from the idle step's time.
void wakeups_schedule(Runtime& rt, WakeBase& base);

// What the runtime needs of the next frame (kFrameNow, kFrameWanted, kFrameIdle); with nothing
// pending it runs the idle step to find out.
uint8_t runtime_frame_need(Runtime& rt, WakeBase& base);

// What a paced frame whose picture stands would need of the runtime: kSkipNeedsFrame when it
// must be painted (a build, layout or settling asked for, motion, live values, the caret's
// blink), kSkipNeedsTurn when a turn without painting does (input, handler requests, deadlines
// due, timers of hover, tooltip and press), else kSkipNothing.
inline constexpr uint8_t kSkipNothing = 0;
inline constexpr uint8_t kSkipNeedsTurn = 1;
inline constexpr uint8_t kSkipNeedsFrame = 2;
uint8_t runtime_can_skip_paint(const Runtime& rt);

// A turn when input or a drag the host finished waits (twice when it asks for a follow-up), the
// turn's answer; else only the wake-ups are scheduled and the answer is none.
std::optional<bool> runtime_turn_or_idle(Runtime& rt, WakeBase& base);

}  // namespace zarn
