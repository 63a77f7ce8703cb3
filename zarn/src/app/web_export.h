#pragma once
// The static export run: the application's main window at rest, without a GPU, laid out at each
// width and written as one HTML page with CSS for a web application's first paint.
#include <memory>
#include <string>

#include "zarn-base/src/result.h"
#include "zarn/src/app/app_spec.h"
#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/tooling/html/export_run.h"

namespace zarn {

template <class State>
Status web_export_run(AppSpec<State>& spec, const ToolingArgs& args) {
  Result<std::string> page_template = export_page_template(args);
  if (!page_template) return error(page_template.error());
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
