#include "zarn/src/telemetry/hooks.h"

#include <time.h>

#include "zarn/src/telemetry/telemetry.h"
#include "zarn/src/telemetry/perf_warn/commit_budget.h"

namespace zarn {

namespace {

struct InteractionThread {
  PhaseTimes phases{};
  bool in_flight = false;
  std::optional<Instant> input_stamp;
};

InteractionThread& thread_state() {
  thread_local InteractionThread state;
  return state;
}

}  // namespace

std::optional<double> thread_cpu_ms() {
  timespec ts;
  // The records take the CPU time when there is one; without it they go on without.
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return std::nullopt;
  return double(uint64_t(ts.tv_sec) * 1'000'000'000ull + uint64_t(ts.tv_nsec)) / 1e6;
}

std::optional<FrameSample> host_clock_begin(InteractionTracker& tracker, bool queued) {
  std::optional<FrameSample> sample;
  if (auto* pending = std::get_if<TrackerPending>(&tracker.state)) {
    Instant end = pending->record.end;
    sample = perf_frame_sample(tracker, end, perf_slow_ms());
  }
  Instant now = monotonic_now();
  std::optional<double> cpu;
  if (queued) cpu = thread_cpu_ms();
  interaction_record_frame(tracker, TrackBegin{cpu, now, queued});
  return sample;
}

void host_clock_end(InteractionTracker& tracker, uint32_t shaped) {
  if (!std::holds_alternative<TrackerInteraction>(tracker.state)) {
    interaction_record_frame(tracker, TrackCancel{});
    return;
  }
  InteractionThread& s = thread_state();
  Instant now = monotonic_now();
  PhaseTimes phases = std::exchange(s.phases, PhaseTimes{});
  TrackerOutput out = interaction_record_frame(tracker, TrackEnd{thread_cpu_ms(), now, phases, shaped});
  if (std::holds_alternative<TrackEnded>(out)) s.in_flight = false;
}

void interaction_handled(InteractionTracker& tracker, std::optional<Instant> input, InteractionNames names,
                         Instant handler_start, Nanos handler_duration) {
  TrackerOutput out =
      interaction_record_frame(tracker, TrackInteraction{input, std::move(names), handler_start, handler_duration});
  if (std::holds_alternative<TrackStarted>(out)) {
    InteractionThread& s = thread_state();
    s.phases = {};
    s.in_flight = true;
  }
}

void interaction_commit_causes(InteractionTracker& tracker, uint16_t causes) {
  interaction_record_frame(tracker, TrackCauses{causes});
}

std::optional<FrameSample> perf_present(InteractionTracker& tracker, Instant presented) {
  if (!telemetry_on()) return std::nullopt;
  return perf_frame_sample(tracker, presented, perf_slow_ms());
}

void perf_timer_accumulate(PhaseSlot slot, Instant start) {
  double ms = ms_between(start, monotonic_now());
  if (commit_budget_ms()) commit_phase_record()[slot] += ms;
  InteractionThread& s = thread_state();
  if (s.in_flight) s.phases[slot] += ms;
}

bool interaction_in_flight() { return thread_state().in_flight; }

PhaseTimer::PhaseTimer(PhaseSlot slot) : slot_(slot) {
  if (commit_budget_ms() || interaction_in_flight()) start_ = monotonic_now();
}

PhaseTimer::~PhaseTimer() {
  if (start_) perf_timer_accumulate(slot_, *start_);
}

std::optional<Instant> current_input_stamp() { return thread_state().input_stamp; }

void set_current_input_stamp(std::optional<Instant> stamp) { thread_state().input_stamp = stamp; }

}  // namespace zarn
