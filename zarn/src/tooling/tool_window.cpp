/*
 * Turns the tooling arguments into one way of running an application's windows and carries it out.
 * The selection step only computes a choice or an error; printing, process exit and the runs
 * themselves stay in the function that dispatches on it. Both work on the same flattened list, so
 * the picked index stays valid only while that list keeps its order.
 */
#include "zarn/src/tooling/tool_window.h"

#include <cstdio>

#include "zarn/src/tooling/frame_plan.h"
#include "zarn/src/tooling/script_file.h"
#include "zarn/src/tool_core/usage.h"
#include "zarn/src/tooling/virtual_desktop/displays.h"
#include "zarn/src/tooling/virtual_desktop/run.h"
#include "zarn/src/window/loop_handler.h"

namespace zarn {
namespace {

// With scales 1 and 2 where the second display is primary, this gives 2; with neither primary, it
// gives 1.
float headless_scale(const std::vector<ToolDisplay>& displays) {
  if (displays.empty()) return 1;
  for (const ToolDisplay& d : displays)
    if (d.primary) return static_cast<float>(d.scale_factor);
  return static_cast<float>(displays.front().scale_factor);
}

}  // namespace

Result<ToolWindowChoice> select_tool_window(const std::vector<AppRunner>& list,
                                            const std::vector<ToolDisplay>& displays,
                                            const ToolingArgs& args) {
  if (Status keys = window_keys_check(list); !keys) return error(keys.error());
  if (args.list_windows) {
    ListWindowKeys listing;
    for (const AppRunner& r : list) listing.keys.push_back(r.key());
    return ToolWindowChoice{std::move(listing)};
  }
  size_t picked = 0;
  if (args.window) {
    // The list's size stands for "not found" and keeps the loop going until the first match. An
    // empty list therefore reports the missing key here, not the absence of windows.
    picked = list.size();
    for (size_t i = 0; i < list.size() && picked == list.size(); ++i)
      if (list[i].key() == *args.window) picked = i;
    if (picked == list.size())
      return error("no window " + quoted_text(*args.window) + "; use --list-windows");
  } else if (list.empty()) {
    return error("the app created no windows");
  }
  Result<ToolWindowChoice> choice = ToolWindowChoice{RunWindowed{picked}};
  if (args.desktop) {
    choice->emplace<RunOnDesktop>(picked);
    return choice;
  }
  const AppRunner& r = list[picked];
  // A window may rewrite the arguments, so the headless test reads its own result: the same
  // command line can run one window headless and leave another windowed.
  ToolingArgs options = r.options ? r.options(args) : args;
  if (is_tooling_run(options))
    choice->emplace<RunToolHeadless>(picked, std::move(options), headless_scale(displays));
  return choice;
}

bool run_tool_windows(std::vector<AppRunner>& runners, const ToolingArgs& args) {
  std::vector<AppRunner> list = window_list_collect(std::move(runners));
  // The application sees the script's displays as its monitors.
  std::vector<ToolDisplay> displays;
  for (const HeadlessMonitor& m : headless_monitors(parse_desktop_script(args, read_script_json(args))))
    displays.push_back(ToolDisplay{m.scale, m.primary});
  Result<ToolWindowChoice> choice = select_tool_window(list, displays, args);
  if (!choice) usage_error_exit(choice.error());
  if (const auto* listing = std::get_if<ListWindowKeys>(&*choice)) {
    for (const std::string& k : listing->keys) std::printf("%s\n", k.c_str());
    std::fflush(stdout);
    return true;
  }
  if (const auto* desktop = std::get_if<RunOnDesktop>(&*choice)) {
    run_virtual_desktop(list, desktop->picked, args);
    return true;
  }
  if (const auto* headless = std::get_if<RunToolHeadless>(&*choice)) {
    list[headless->picked].headless_entry(headless->options, headless->scale);
    return true;
  }
  // The caller gets the flattened list back only on this path; after a true return it must not
  // rely on what `runners` holds.
  runners = std::move(list);
  return false;
}

}  // namespace zarn
