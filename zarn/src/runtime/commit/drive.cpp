/*
 * Moves the build's output into apply, along with inputs gathered from the turn's effects, the
 * build request and the runtime.
 */
#include "zarn/src/runtime/commit/drive.h"

#include <utility>

#include "zarn/src/runtime/commit/apply.h"
#include "zarn/src/runtime/commit/build.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {

void commit_drive(Runtime& rt, TurnEffects& effects) {
  // A copy, so the state object set here stays out of the runtime's stored request.
  BuildRequest req = rt.request;
  req.state = rt.state.object;
  BuildOutput out = commit_build_and_layout(rt.build, req);

  CommitInputs in = commit_inputs_of(effects);
  in.time_scale = rt.motion_speed;
  in.reduced_motion = rt.commit.reduced_motion;
  in.device_scale = req.scale;
  in.viewport_w = req.viewport_w;
  in.viewport_h = req.viewport_h;
  in.virtual_clock = rt.virtual_clock();
  in.clock.host_time = rt.now;
  in.clock.time_scale = rt.motion_speed;
  in.frame_step = rt.pending_motion_step;
  commit_apply(rt.build, rt.commit, std::move(out), in);

  // Read only after apply: taken earlier, it would miss a rebuild that apply asks for.
  rt.rebuild_needed = rt.commit.rebuild_requested != 0;
  rt.relayout_needed = false;
  rt.resize_relayout = false;
  rt.settle_needed = false;
  rt.relayout_elements.clear();
}

}  // namespace zarn
