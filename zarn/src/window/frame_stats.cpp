/*
 * Builds a short text report on frame timing from a live surface's counters and a recorded trace,
 * and prints it to stderr. The trace is read line by line as JSON: the first line that parses is
 * the header, and later objects are frames. A source that is absent or cannot be opened leaves its
 * part out, and an empty report prints nothing.
 */
#include "zarn/src/window/frame_stats.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

namespace zarn {

frame::PresentStats trace_present_summary(std::istream& in) {
  frame::PresentStats s;
  // Stands unless the header has a positive hz; the threshold for missed frames is derived from it
  // after the loop.
  s.rate_hz = 60.0;
  std::vector<double> intervals, lags;
  bool header_seen = false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Parsing reports errors without throwing, so a blank or cut-off line is skipped and is not
    // taken for the header.
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded()) continue;
    if (!header_seen) {
      header_seen = true;
      if (j.is_object()) {
        auto hz = j.find("hz");
        if (hz != j.end() && hz->is_number() && hz->get<double>() > 0) s.rate_hz = hz->get<double>();
      }
      continue;
    }
    if (!j.is_object() || !j.contains("t")) continue;
    ++s.frames;
    auto present = j.find("present_ms");
    // A frame without present_ms counts in frames alone; one whose value is not a number, such as
    // null, also counts as skipped.
    if (present == j.end()) continue;
    if (!present->is_number()) {
      ++s.skipped;
      continue;
    }
    ++s.presented;
    const double at = present->get<double>();
    if (auto dt = j.find("present_dt_ms"); dt != j.end() && dt->is_number()) intervals.push_back(dt->get<double>());
    // Lag is signed: a present at 105 ms against a target of 100 gives 5, and an early one is
    // negative.
    if (auto target = j.find("target_ms"); target != j.end() && target->is_number())
      lags.push_back(at - target->get<double>());
  }
  const double missed = frame::missed_threshold_ms(s.rate_hz);
  for (double v : intervals) {
    if (v < frame::kBunchedMs) ++s.bunched;
    if (v > missed) ++s.missed;
  }
  s.interval = frame::present_time_percentiles(intervals);
  s.lag = frame::present_time_percentiles(lags);
  return s;
}

std::string frame_stats_text(const FrameStatsSources& src) {
  std::string out;
  if (src.surface) {
    out += "zarn: frames " +
           frame::surface_stats_text(frame::surface_stats_snapshot(*src.surface, std::chrono::steady_clock::now())) +
           "\n";
    // The application's line appears only together with surface figures, never with a trace alone.
    if (src.app_line) out += "zarn: app " + src.app_line() + "\n";
  }
  if (!src.trace_path) return out;
  std::ifstream in(*src.trace_path, std::ios::binary);
  if (!in) return out;
  out += frame::present_stats_line(trace_present_summary(in)) + "\n";
  return out;
}

void print_frame_stats(const FrameStatsSources& sources) {
  const std::string text = frame_stats_text(sources);
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace zarn
