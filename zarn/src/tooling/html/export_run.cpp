/*
 * Turns a running window into one static page: choose the widths, load a template, lay the runtime
 * out at each width until it rests, then fold the layouts into CSS and body text and write them
 * out. The layouts have to stay ascending by width, because export_page_write takes the first
 * kPageWidths of them and reports those as the narrowest. Failures come back as error text that
 * names the option and the path.
 */
#include "zarn/src/tooling/html/export_run.h"

#include <algorithm>
#include <cstdio>

#include "zarn-base/src/file_read.h"
#include "zarn-base/src/log.h"
#include "zarn-base/src/number_text.h"
#include "zarn-base/src/output_file.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/runtime/frame_turn.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/tooling/total_order.h"
#include "zarn/src/window/events.h"

namespace zarn {
namespace {

// 1/60 s; with the limit of 240 settle turns, a width gets at most 4 s of stepped time to come to
// rest.
constexpr double kSettleStep = 0.016666666666666666;
constexpr uint64_t kTemplateLimit = 16u << 20;

}  // namespace

std::vector<float> export_widths(const ToolingArgs& args, float window_width) {
  std::vector<float> widths = args.html_widths;
  if (widths.empty()) widths.push_back(args.size ? args.size->first : window_width);
  // A total order keeps std::sort well defined even with a NaN, which plain < would not. Sorting
  // has to come before std::unique, which drops only neighbouring equals: 640, 360, 640 becomes
  // 360, 640.
  std::sort(widths.begin(), widths.end(), [](float a, float b) { return total_order_less(a, b); });
  widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
  return widths;
}

Result<std::string> export_page_template(const ToolingArgs& args) {
  if (!args.html_template) return std::string(kDefaultPageTemplate);
  const std::string& path = *args.html_template;
  // The read ends as a message, a too-large marker or the bytes; the first two return early, so
  // the std::get below can't throw.
  FileRead read = read_regular_file(path, kTemplateLimit);
  if (const auto* e = std::get_if<std::string>(&read)) return error("zarn: --html-template " + path + ": " + *e);
  if (std::holds_alternative<FileTooLarge>(read)) return error("zarn: --html-template " + path + ": larger than 16 MiB");
  const auto& bytes = std::get<std::vector<uint8_t>>(read);
  std::string text(bytes.begin(), bytes.end());
  if (!utf8_valid(text)) return error("zarn: --html-template " + path + ": not UTF-8 text");
  return text;
}

std::vector<ExportLayout> export_layouts(ToolRuntime& t, const std::vector<float>& widths, float height, float scale,
                                         bool page_mode) {
  Runtime& rt = *t.runtime;
  const DesktopLayout no_desktop = parse_desktop_script(t.options, std::nullopt);
  std::vector<ExportLayout> layouts;
  for (float width : widths) {
    viewport_from_user_resize(rt, width, height, scale);
    // Asks for a rebuild and a frame outright, so a width gets both without relying on the resize
    // to request them.
    rt.rebuild_needed = true;
    rt.frame_request_pending = true;
    headless_drain(t, no_desktop, t.clock);
    // The first turn has a step of 0; only a layout that is still busy or has work pending goes on
    // to the timed turns.
    bool busy = tool_frame_turn(t, 0);
    for (int k = 0; k < kExportSettleTurns && (busy || tool_has_pending_work(t)); ++k) {
      headless_drain(t, no_desktop, t.clock);
      busy = tool_frame_turn(t, kSettleStep);
    }
    layouts.push_back(
        ExportLayout{width, export_elements(runtime_input_tables(rt), rt.build, rt.request.auto_height, page_mode)});
  }
  return layouts;
}

std::string export_width_list(const std::vector<float>& widths) {
  std::string out = "[";
  for (size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) out += ", ";
    std::string w = shortest_text(widths[i]);
    // A whole number gains ".0", so 360 reads "360.0". The search for n or N leaves "nan" and
    // "inf" as they are.
    if (w.find('.') == std::string::npos && w.find_first_of("nN") == std::string::npos) w += ".0";
    out += w;
  }
  return out + "]";
}

// Needs args.html to be set, as it is dereferenced unchecked. The page is built before the file is
// created, and the "wrote" line is logged only once finish has succeeded.
Status export_page_write(const ToolingArgs& args, const std::string& page_template,
                         const std::vector<ExportLayout>& layouts) {
  const std::string& path = *args.html;
  const Page page = build_page(layouts);
  const std::string text = fill_template(page_template, page.css, page.body);
  Result<OutputFile> file = OutputFile::create(path);
  if (!file) return error("--html " + path + ": " + file.error());
  file->write(text);
  if (Status done = file->finish(); !done) return error("--html " + path + ": " + done.error());
  std::vector<float> folded;
  for (size_t i = 0; i < layouts.size() && i < kPageWidths; ++i) folded.push_back(layouts[i].width);
  // Counts the elements of the first layout alone, not the sum over the widths.
  const size_t n = layouts.empty() ? 0 : layouts.front().elements.size();
  std::string line = "wrote " + path + " (" + std::to_string(n) + " elements, widths " + export_width_list(folded) + ")";
  if (layouts.size() > kPageWidths) {
    std::vector<float> left;
    for (size_t i = kPageWidths; i < layouts.size(); ++i) left.push_back(layouts[i].width);
    line += "; the page holds the " + std::to_string(kPageWidths) + " narrowest widths, not " + export_width_list(left);
  }
  log_line("zarn", line);
  return {};
}

}  // namespace zarn
