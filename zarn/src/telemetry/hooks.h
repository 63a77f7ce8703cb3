#pragma once
// The frame loop's telemetry calls. The frame turn, the commit driver and the redraw call
// these after the telemetry check (`telemetry_on()`); all run on the UI thread.
#include <cstdint>
#include <optional>
#include <span>

#include "zarn/src/telemetry/frame.h"
#include "zarn/src/telemetry/rollup.h"

namespace zarn {

// Start of a frame turn: samples a record still waiting for its present (at its own end), then
// opens the frame. `queued`: interactions were waiting when the turn started.
std::optional<FrameSample> host_clock_begin(InteractionTracker& tracker, bool queued);

// End of a frame turn, with the number of text layouts shaped during it.
void host_clock_end(InteractionTracker& tracker, uint32_t shaped);

// A traced interaction's handler ran and handled it; `input` is the queue stamp being dispatched.
void interaction_handled(InteractionTracker& tracker, std::optional<Instant> input, InteractionNames names,
                         Instant handler_start, Nanos handler_duration);

// A main commit of the turn is about to run with these cause bits.
void interaction_commit_causes(InteractionTracker& tracker, uint16_t causes);

// After the window's frame was drawn and presented.
std::optional<FrameSample> perf_present(InteractionTracker& tracker, Instant presented);

// Adds the milliseconds since `start` to a phase slot of the commit's record (while a commit
// budget is set) and of the interaction's record (while an interaction is in flight).
void perf_timer_accumulate(PhaseSlot slot, Instant start);

// Whether an interaction is in flight on this thread.
bool interaction_in_flight();

// Times the enclosing scope into a phase slot while a commit budget is set or an interaction is
// in flight; otherwise it reads no clock.
class PhaseTimer {
 public:
  explicit PhaseTimer(PhaseSlot slot);
  ~PhaseTimer();
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;

 private:
  PhaseSlot slot_;
  std::optional<Instant> start_;
};

// The queue stamp of the interaction being dispatched on this thread (absent outside dispatch).
std::optional<Instant> current_input_stamp();
void set_current_input_stamp(std::optional<Instant> stamp);

// The calling thread's CPU time in milliseconds; none when the clock cannot be read.
std::optional<double> thread_cpu_ms();

}  // namespace zarn
