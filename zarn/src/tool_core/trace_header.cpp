/*
 * Builds the header line that opens a trace and the writer that the frame lines then use.
 * trace_jsonl_create reports a failure to its caller; trace_jsonl_open wraps it and ends the
 * process instead.
 */
#include "zarn/src/tool_core/trace_header.h"

#include <nlohmann/json.hpp>

#include "zarn-base/src/json_text.h"
#include "zarn/src/tool_core/usage.h"

namespace zarn {

std::string trace_header_line(std::string_view clock, float width, float height, double hz,
                              float scale) {
  nlohmann::json h = {
      {"clock", clock},         {"height", double(height)}, {"hz", hz},         {"launch", "zarn"},
      {"platform", "zarn"},     {"scale", double(scale)},   {"type", "header"}, {"units", "pt"},
      {"width", double(width)},
  };
  if (clock == "wall") h["timestamp"] = "cpu-submit";
  return json_text(h) + "\n";
}

Result<TraceWriter> trace_jsonl_create(const std::string& path, std::string_view clock, float width,
                                       float height, double hz, float scale) {
  Result<OutputFile> out = OutputFile::create_in_folders(path);
  if (!out) return error(out.error());
  out->write(trace_header_line(clock, width, height, hz, scale));
  // The values are matched to TraceWriter's members by position, so adding or moving a member
  // there means changing this list too. The two counters at the end keep their default of 0. The
  // file is moved in after the header was written to it.
  TraceWriter w{std::move(*out), path, false, {}, {}, {}, {}, {}, {}, {}};
  return w;
}

TraceWriter trace_jsonl_open(const std::string& path, std::string_view clock, float width,
                             float height, double hz, float scale) {
  Result<TraceWriter> w = trace_jsonl_create(path, clock, width, height, hz, scale);
  if (!w) output_error_exit(w.error());
  return std::move(*w);
}

nlohmann::json rect_json(float x, float y, float w, float h) {
  return nlohmann::json::array({double(x), double(y), double(w), double(h)});
}

}  // namespace zarn
