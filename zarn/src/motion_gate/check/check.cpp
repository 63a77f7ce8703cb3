#include "zarn/src/motion_gate/check/check.h"

namespace zarn {
namespace {

// Each stage's checks keep their place in this table when they are added.
const std::vector<SeriesCheck> kSeriesChecks = {};

void run_stage(CheckRun& run, CheckStage stage) {
  for (const SeriesCheck& c : series_checks())
    if (c.stage == stage) c.run(run);
}

}  // namespace

std::span<const SeriesCheck> series_checks() { return kSeriesChecks; }

std::vector<GateFinding> check_series(const GateRecording& rec) {
  const SeriesIndex index = series_index(rec);
  CheckRun run{rec, index, {}, {}, {}};
  run_stage(run, CheckStage::Direct);
  run_stage(run, CheckStage::Series);
  emit_series_candidates(rec, run.series_candidates, run.findings);
  run_stage(run, CheckStage::EndOfRun);
  run_stage(run, CheckStage::StopStart);
  emit_stop_candidates(rec, std::move(run.stop_candidates), run.findings);
  run_stage(run, CheckStage::Late);
  return finish_findings(rec, index.looping, std::move(run.findings));
}

}  // namespace zarn
