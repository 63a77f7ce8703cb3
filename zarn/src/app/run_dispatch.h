#pragma once
// The one door from the application's entry into a run: the windowed run, the tool window
// chooser (and the virtual desktop), the headless run of the main window, or the static export.
#include <utility>

#include "zarn-base/src/result.h"
#include "zarn/src/app/app_spec.h"
#include "zarn/src/tool_core/args.h"

namespace zarn {

// Usage errors end the process with status 2; otherwise the run's outcome. A windowed run takes
// the record once the loop builds its host.
Status run_dispatch(AnyAppSpec& spec, const ToolingArgs& args);

// The run holds a copy erased: a loop that can't be built leaves the caller its record.
template <class State>
Status run_dispatch(AppSpec<State>& spec, const ToolingArgs& args) {
  AnyAppSpec any = app_spec_erase(spec);
  return run_dispatch(any, args);
}

}  // namespace zarn
