#pragma once
// The headless run of an application's window: what tooling options ask for when they want
// pictures, frames or traces rather than a window on the screen.
#include <chrono>
#include <cstdio>
#include <string>

#include "zarn/src/app/app_spec.h"
#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/tooling/headless_run.h"

namespace zarn {

// --list-scenes prints the scene names, one a line, and nothing else runs.
template <class State>
void run_headless(AppSpec<State>& spec, const ToolingArgs& args, bool straight_alpha) {
  headless_wait_from_env();
  if (args.list_scenes) {
    for (const Scene<State>& s : spec.scenes) std::printf("%s\n", s.name.c_str());
    std::fflush(stdout);
    return;
  }
  HeadlessPlan plan = headless_prepare(args, spec.window_size);
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", args, true, plan.size.scale);
  plan.state_ms = std::chrono::duration<double, std::milli>(t->state_made - plan.run_start).count();
  run_headless_frames(*t, args, plan, straight_alpha);
}

}  // namespace zarn
