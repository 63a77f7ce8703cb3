#pragma once
// Looping animations follow the committed elements: states of vanished nodes go, the loop clock
// catches up with the wall clock, loops start for elements that gained a spec, running loops
// take changed specs, and loops whose element dropped its spec fade out.
#include <span>

#include "zarn/src/runtime/commit/commit_state.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

struct LoopSyncInputs {
  motion::MotionClockInputs clock;
  double frame_step = 0;      // this frame's motion time step, s
  bool rates_sampled = false; // elements run on clocks of their own rates
  bool freeze_restarting = false;  // a full layout or reduced motion: restarting loops stay still
  bool table_loops = true;  // some record may hold a loop (false: the summary found none)
};

// Drops loop states without scene nodes and advances the loop clock.
void loop_sync_prune(CommitState& cs, const LoopSyncInputs& in);
// Starts, updates or fades out the loops of the committed elements.
void loop_sync_elements(CommitState& cs, std::span<const ElementRecord> table, const LoopSyncInputs& in);

}  // namespace zarn
