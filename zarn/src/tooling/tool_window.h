#pragma once
// The tool window selection: of the windows an application opens, a tooling run describes one.
// The windows are listed depth first (each followed by the windows it opens, before its next
// sibling); the run lists their keys, picks one by --window or takes the first, and then hands
// all of them to the virtual desktop, runs the picked one headless, or, when the picked
// window's own options ask for no tooling run, runs it in a normal window.
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/tool_core/args.h"
#include "zarn/src/window/app_host.h"

namespace zarn {

struct ToolDisplay {
  double scale_factor = 1;
  bool primary = false;
};

struct ListWindowKeys {
  std::vector<std::string> keys;  // printed one per line
};
struct RunOnDesktop {
  size_t picked = 0;  // the window --scene and --tree describe
};
struct RunToolHeadless {
  size_t picked = 0;
  ToolingArgs options;
  float scale = 1;
};
struct RunWindowed {
  size_t picked = 0;
};
using ToolWindowChoice = std::variant<RunWindowed, RunToolHeadless, RunOnDesktop, ListWindowKeys>;

// The choice over the windows flattened by window_list_collect (index i of a choice is entry i),
// or the usage error: an empty or repeated key (checked first, so that a listing never shows a
// bad key set), a --window that names no window, no window at all. Displays hold at least one
// entry; the headless scale is the primary display's, else the first one's.
Result<ToolWindowChoice> select_tool_window(const std::vector<AppRunner>& windows,
                                            const std::vector<ToolDisplay>& displays,
                                            const ToolingArgs& args);

// The tooling run over the application's windows (each followed by the windows it opens):
// the key listing, the virtual desktop or the picked window's headless run, on the monitors the
// script's displays make; false when the picked window's options ask for a windowed run.
// Usage errors end the process with status 2.
bool run_tool_windows(std::vector<AppRunner>& runners, const ToolingArgs& args);

}  // namespace zarn
