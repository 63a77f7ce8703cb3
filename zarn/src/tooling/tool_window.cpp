#include "zarn/src/tooling/tool_window.h"

#include <set>
#include <string_view>

#include "zarn/src/tooling/frame_plan.h"

namespace zarn {
namespace {

void collect(const std::vector<ToolWindowRunner>& runners,
             std::vector<const ToolWindowRunner*>& out) {
  for (const ToolWindowRunner& r : runners) {
    out.push_back(&r);
    collect(r.children, out);
  }
}

Status check_window_keys(const std::vector<const ToolWindowRunner*>& list) {
  std::set<std::string_view> seen;
  for (const ToolWindowRunner* r : list) {
    if (r->key.empty() || !seen.insert(r->key).second)
      return error("empty or duplicate window key: " + quoted_text(r->key));
  }
  return {};
}

float headless_scale(const std::vector<ToolDisplay>& displays) {
  if (displays.empty()) return 1;
  for (const ToolDisplay& d : displays)
    if (d.primary) return static_cast<float>(d.scale_factor);
  return static_cast<float>(displays.front().scale_factor);
}

}  // namespace

std::vector<const ToolWindowRunner*> window_list_collect(
    const std::vector<ToolWindowRunner>& runners) {
  std::vector<const ToolWindowRunner*> out;
  collect(runners, out);
  return out;
}

Result<ToolWindowChoice> select_tool_window(const std::vector<ToolWindowRunner>& runners,
                                            const std::vector<ToolDisplay>& displays,
                                            const ToolingArgs& args) {
  const std::vector<const ToolWindowRunner*> list = window_list_collect(runners);
  if (Status keys = check_window_keys(list); !keys) return error(keys.error());
  if (args.list_windows) {
    ListWindowKeys listing;
    for (const ToolWindowRunner* r : list) listing.keys.push_back(r->key);
    return ToolWindowChoice{std::move(listing)};
  }
  size_t picked = 0;
  if (args.window) {
    picked = list.size();
    for (size_t i = 0; i < list.size() && picked == list.size(); ++i)
      if (list[i]->key == *args.window) picked = i;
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
  const ToolWindowRunner& r = *list[picked];
  ToolingArgs options = r.own_args ? tooling_options_parse(*r.own_args) : args;
  if (is_tooling_run(options))
    choice->emplace<RunToolHeadless>(picked, std::move(options), headless_scale(displays));
  return choice;
}

}  // namespace zarn
