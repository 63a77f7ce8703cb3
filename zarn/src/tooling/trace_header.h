#pragma once
// The --trace file: created with its header line, which says how to read every later line
// (viewport size in points, frame rate, device scale, units and the clock the times follow).
// The per-frame lines come from the trace writer.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "zarn-base/src/output_file.h"
#include "zarn-base/src/result.h"

namespace zarn {

struct TraceWriter {
  OutputFile out;
  std::string path;
  bool trace_all = false;
};

// One compact JSON object and a line feed: clock, height, hz, launch "zarn", platform "zarn",
// scale, timestamp "cpu-submit" (only with the "wall" clock), type "header", units "pt", width,
// in that order; non-finite numbers as null.
std::string trace_header_line(std::string_view clock, float width, float height, double hz,
                              float scale);

// Creates the file (and its folders) and writes the header; the failure names the path.
Result<TraceWriter> trace_jsonl_create(const std::string& path, std::string_view clock, float width,
                                       float height, double hz, float scale);
// The same, ending the process with "zarn: <path>: <cause>" (status 2) when the file cannot
// be created.
TraceWriter trace_jsonl_open(const std::string& path, std::string_view clock, float width,
                             float height, double hz, float scale);

// [x, y, w, h], each widened to 64 bits; non-finite values as null.
nlohmann::json rect_json(float x, float y, float w, float h);

}  // namespace zarn
