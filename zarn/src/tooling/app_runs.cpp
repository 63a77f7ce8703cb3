#include "zarn/src/tooling/app_runs.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zarn/src/gpu/pick.h"
#include "zarn/src/tooling/headless_run.h"
#include "zarn/src/tooling/html/export_run.h"
#include "zarn/src/tooling/tool_runtime.h"
#include "zarn/src/tool_core/usage.h"

namespace zarn {

void run_headless(const AnyAppSpec& spec, const ToolingArgs& args, bool straight_alpha) {
  headless_wait_from_env();
  if (args.list_scenes) {
    for (const AnyScene& s : spec.scenes) std::printf("%s\n", s.name.c_str());
    std::fflush(stdout);
    return;
  }
  HeadlessPlan plan = headless_prepare(args, spec.window_size);
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", args, true, plan.size.scale);
  plan.state_ms = std::chrono::duration<double, std::milli>(t->state_made - plan.run_start).count();
  run_headless_frames(*t, args, plan, straight_alpha);
}

Status web_export_run(const AnyAppSpec& spec, const ToolingArgs& args) {
  Result<std::string> page_template = export_page_template(args);
  // A bad template is an option error like any other.
  if (!page_template) usage_error_exit(page_template.error());
  const std::vector<float> widths = export_widths(args, spec.window_size.width);
  const float height = args.size ? args.size->second : spec.window_size.height;
  const float scale = args.scale.value_or(2.0f);
  ToolingArgs options = args;
  options.size = std::pair<float, float>{widths.front(), height};
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", options, true, scale);
  // A window whose height follows its content lays out at its content's height here too.
  t->runtime->request.auto_height = spec.fit_height_to_content;
  // The application declares no page mode yet: its window keeps its height and no selection
  // rules are written.
  const std::vector<ExportLayout> layouts = export_layouts(*t, widths, height, scale, false);
  return export_page_write(args, *page_template, layouts);
}

}  // namespace zarn
