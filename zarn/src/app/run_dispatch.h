#pragma once
// The one door from the application's entry into a run: the windowed run, the tool window
// chooser (and the virtual desktop), the headless run of the main window, or the static export.
#include <cstdio>

#include "zarn-base/src/result.h"
#include "zarn/src/app/headless.h"
#include "zarn/src/app/playground_launch.h"
#include "zarn/src/app/web_export.h"
#include "zarn/src/app/windowed_host.h"
#include "zarn/src/tool_core/args.h"
#include "zarn/src/tooling/tool_window.h"
#include "zarn/src/tool_core/usage.h"

namespace zarn {

// Usage errors end the process with status 2; otherwise the run's outcome.
template <class State>
Status run_dispatch(AppSpec<State>& spec, const ToolingArgs& args) {
  playground_request_check(spec, args.playground, args.variant);
  if (!is_tooling_run(args)) return run_windowed(spec, args);
  // The export takes the main window whatever else the options name.
  if (args.html) return web_export_run(spec, args);
  if (args.desktop) return run_tooling(spec, args);
  if (args.list_windows) {
    std::printf("%s\n", std::string(kMainWindowKey).c_str());
    std::fflush(stdout);
    return {};
  }
  if (args.window && *args.window != kMainWindowKey) usage_error_exit("no such window; this app has only 'main'");
  run_headless(spec, args, false);
  return {};
}

}  // namespace zarn
