#pragma once
// The static export of a window: its runtime laid out at rest at each width in turn, the
// elements of every width folded into one page and written to the --html path.
#include <string>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/tooling/tool_runtime.h"
#include "zarn/src/runtime/web/export/page.h"
#include "zarn/src/tool_core/args.h"

namespace zarn {

// Frame turns of 1/60 s a width may take to come to rest; what still moves after that is
// exported as it stands.
inline constexpr int kExportSettleTurns = 240;

// The widths to lay out: --html-widths, else the --size width, else the window's; ascending,
// each once.
std::vector<float> export_widths(const ToolingArgs& args, float window_width);

// The page template: the --html-template file, else the built-in one; "--html-template {path}:
// {error}" when the file can't be read.
Result<std::string> export_page_template(const ToolingArgs& args);

// Lays the runtime out at each width (ascending) at the given height and scale and collects its
// elements; the runtime's state carries over from one width to the next.
std::vector<ExportLayout> export_layouts(ToolRuntime& t, const std::vector<float>& widths, float height, float scale,
                                         bool page_mode);

// Writes the page to the --html path and says so on standard error; the line lists the widths
// the page folds, and warns of the ones it leaves out.
Status export_page_write(const ToolingArgs& args, const std::string& page_template,
                         const std::vector<ExportLayout>& layouts);

// "[360.0, 640.0]": each width with at least one fractional digit.
std::string export_width_list(const std::vector<float>& widths);

}  // namespace zarn
