#pragma once
// The tool runs of an application's main window: the headless run (pictures, frames, traces
// rather than a window on the screen) and the static export run (one HTML page with CSS).
#include "zarn-base/src/result.h"
#include "zarn/src/tool_core/args.h"
#include "zarn/src/tooling/any_app_spec.h"

namespace zarn {

// --list-scenes prints the scene names, one a line, and nothing else runs.
void run_headless(const AnyAppSpec& spec, const ToolingArgs& args, bool straight_alpha);

// The main window at rest, without a GPU, laid out at each width and written as one page.
Status web_export_run(const AnyAppSpec& spec, const ToolingArgs& args);

}  // namespace zarn
