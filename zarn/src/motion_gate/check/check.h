#pragma once
// The gate's checks over a whole recording. check_series derives the shared indexes, runs the
// registered series checks stage by stage (each stage's results feed the next step: candidates
// are de-duplicated after the series stage and after the stop-start stage), then applies the
// final filters, appends the region findings and sorts.
#include <span>
#include <string_view>
#include <vector>

#include "zarn/src/motion_gate/check/index.h"
#include "zarn/src/motion_gate/check/kicks.h"
#include "zarn/src/motion_gate/recording.h"

namespace zarn {

// What a check reads and where it puts its results.
struct CheckRun {
  const GateRecording& rec;
  const SeriesIndex& index;
  std::vector<GateFinding> findings;
  std::vector<Candidate> series_candidates;
  std::vector<Candidate> stop_candidates;
};

// When a check runs, in this order.
enum class CheckStage : uint8_t {
  Direct,     // appends findings: appearing and vanishing elements
  Series,     // queues series candidates: painted values and paint order first, then per-track steps,
              // shapes, opacity and text, then load motion; de-duplicated by ancestry afterwards
  EndOfRun,   // appends findings: never settling, loop phases, scroll commits
  StopStart,  // queues stop-start candidates; de-duplicated by family afterwards
  Late,       // appends findings: identity and clip checks, frames asked for after the motion
};

struct SeriesCheck {
  std::string_view name;
  CheckStage stage;
  void (*run)(CheckRun&);
};

// The registered checks in running order; the region checks run last, inside the final step.
std::span<const SeriesCheck> series_checks();

// The findings sorted by frame, then by kind.
std::vector<GateFinding> check_series(const GateRecording& rec);

}  // namespace zarn
