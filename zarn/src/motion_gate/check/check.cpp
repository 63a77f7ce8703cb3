/*
 * Holds the table of series checks and runs it stage by stage over one recording. The checks share
 * a single CheckRun: they read the recording and the index through it and write to its findings or
 * to one of its two candidate lists. Each list is turned into findings right after the stage that
 * fills it, so a candidate queued later than that would not be reported.
 */
#include "zarn/src/motion_gate/check/check.h"

#include "zarn/src/motion_gate/check/appear.h"
#include "zarn/src/motion_gate/check/commits.h"
#include "zarn/src/motion_gate/check/loops.h"
#include "zarn/src/motion_gate/check/opacity.h"
#include "zarn/src/motion_gate/check/painted.h"
#include "zarn/src/motion_gate/check/steps.h"

namespace zarn {
namespace {

// Within a stage the table's order is the running order.
const std::vector<SeriesCheck> kSeriesChecks = {
    {"appear and vanish", CheckStage::Direct, check_appear_and_vanish},
    {"painted values", CheckStage::Series, check_painted_values},
    {"paint order", CheckStage::Series, check_paint_order},
    {"steps and shapes", CheckStage::Series, check_steps_and_shapes},
    {"opacity and text", CheckStage::Series, check_opacity_and_text},
    {"load motion", CheckStage::Series, check_load_motion},
    {"never settles", CheckStage::EndOfRun, check_never_settles},
    {"loop jumps", CheckStage::EndOfRun, check_loop_jumps},
    {"scroll commits", CheckStage::EndOfRun, check_scroll_commits},
    {"stop-start", CheckStage::StopStart, check_stop_start},
    {"remounts", CheckStage::Late, check_remounts},
    {"twice", CheckStage::Late, check_twice},
    {"unpinned", CheckStage::Late, check_unpinned},
    {"lands unseen", CheckStage::Late, check_lands_unseen},
    {"wakes after end", CheckStage::Late, check_wakes_after_end},
};

void run_stage(CheckRun& run, CheckStage stage) {
  for (const SeriesCheck& c : series_checks())
    if (c.stage == stage) c.run(run);
}

}  // namespace

// The span views a vector with static storage, so callers need not copy it.
std::span<const SeriesCheck> series_checks() { return kSeriesChecks; }

std::vector<GateFinding> check_series(const GateRecording& rec) {
  // Has to outlive `run`, which holds only a reference to it.
  const SeriesIndex index = series_index(rec);
  CheckRun run{rec, index, {}, {}, {}};
  run_stage(run, CheckStage::Direct);
  run_stage(run, CheckStage::Series);
  emit_series_candidates(rec, run.series_candidates, run.findings);
  run_stage(run, CheckStage::EndOfRun);
  run_stage(run, CheckStage::StopStart);
  // The list is given up here, so checks of the Late stage must not rely on its contents.
  emit_stop_candidates(rec, std::move(run.stop_candidates), run.findings);
  run_stage(run, CheckStage::Late);
  return finish_findings(rec, index.looping, std::move(run.findings));
}

}  // namespace zarn
