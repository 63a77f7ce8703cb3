#pragma once
// The --trace file: created with its header line, which says how to read every later line
// (viewport size in points, frame rate, device scale, units and the clock the times follow).
// The per-frame lines come from the trace writer.
#include <nlohmann/json_fwd.hpp>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "zarn-base/src/output_file.h"
#include "zarn-base/src/result.h"
#include "zarn-base/src/trace/channel.h"

namespace zarn {

// An element's state as its last "e" entry wrote it, quantised: rectangle, radius and visible
// rectangle ×100, opacity ×1000.
struct TraceElementState {
  std::array<int64_t, 4> rect{};
  int64_t opacity = 0;
  int64_t radius = 0;
  uint32_t flags = 0;
  std::array<int64_t, 4> visible{};
  bool operator==(const TraceElementState&) const = default;
};

struct TraceElementMeta {
  std::string name, cls, host;
  bool operator==(const TraceElementMeta&) const = default;
};

struct TraceWriter {
  OutputFile out;
  std::string path;
  bool trace_all = false;
  // What earlier lines said, by element id; ids are handed out in the order paths are first
  // seen, from 1, and never reused.
  std::unordered_map<std::string, uint32_t> ids;
  std::unordered_map<uint32_t, TraceElementMeta> meta_by_id;
  std::unordered_map<uint32_t, TraceElementState> state_by_id;
  std::unordered_map<uint32_t, std::array<int64_t, 2>> scroll_by_id;
  std::unordered_map<uint32_t, std::pair<std::string, std::string>> channels_by_id;
  std::unordered_map<uint32_t, std::array<int64_t, 7>> retarget_by_id;
  TraceChannelTable channels;
  // The runtime's commits and shaped text layouts when the previous line was written.
  uint64_t commits = 0;
  uint64_t text_layouts = 0;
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
