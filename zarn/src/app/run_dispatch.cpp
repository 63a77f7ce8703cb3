/*
 * Picks one kind of run from the parsed options; the first match wins, in the order windowed,
 * export, desktop, window list, headless.
 */
#include "zarn/src/app/run_dispatch.h"

#include <cstdio>
#include <string>

#include "zarn/src/app/windowed_host.h"
#include "zarn/src/tool_core/usage.h"
#include "zarn/src/tooling/app_runs.h"
#include "zarn/src/tooling/playground_launch.h"
#include "zarn/src/tooling/tool_window.h"

namespace zarn {

Status run_dispatch(AnyAppSpec& spec, const ToolingArgs& args) {
  // Stands before the branches so that every kind of run passes through it.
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
  // No --window at all means the main window, so only a different key ends the process.
  if (args.window && *args.window != kMainWindowKey) usage_error_exit("no such window; this app has only 'main'");
  run_headless(spec, args, false);
  return {};
}

}  // namespace zarn
