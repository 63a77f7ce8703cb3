#pragma once
// The static export run of an application's typed record.
#include "zarn/src/app/app_spec.h"
#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/tooling/app_runs.h"

namespace zarn {

template <class State>
Status web_export_run(AppSpec<State>& spec, const ToolingArgs& args) {
  return web_export_run(app_spec_erase(spec), args);
}

}  // namespace zarn
