#pragma once
// The headless run of an application's typed record.
#include "zarn/src/app/app_spec.h"
#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/tooling/app_runs.h"
#include "zarn/src/tooling/headless_run.h"

namespace zarn {

template <class State>
void run_headless(AppSpec<State>& spec, const ToolingArgs& args, bool straight_alpha) {
  run_headless(app_spec_erase(spec), args, straight_alpha);
}

}  // namespace zarn
