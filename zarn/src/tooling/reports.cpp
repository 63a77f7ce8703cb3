/*
 * Turns the measurements and element lists of a run into text lines and JSON records. The
 * functions keep no state and print nothing themselves; callers get strings or JSON values back.
 * Timing figures go through one nearest-rank percentile over a sorted copy, so the caller's lists
 * keep their frame order. Numbers are formatted by shared helpers, either with fixed decimals or
 * as the shortest text.
 */
#include "zarn/src/tooling/reports.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numeric>

#include "zarn-base/src/json_text.h"
#include "zarn-base/src/number_text.h"
#include "zarn/src/tooling/total_order.h"
#include "zarn/src/tool_core/trace_header.h"

namespace zarn {
namespace {

// Plain `<` is not a valid order for std::sort once a NaN is among the values, hence the total
// order.
std::vector<double> sorted(std::span<const double> values) {
  std::vector<double> s(values.begin(), values.end());
  std::sort(s.begin(), s.end(), total_order_less);
  return s;
}

// Picks an existing value by rounding the rank and never interpolates. With 4 values, q 0.5 gives
// rank 1.5, which rounds to index 2, the third value; with 5 values, q 0.95 gives 3.8 and so the
// largest. `s` must be sorted and q must lie within 0 to 1, or the index leaves the list.
double at_quantile(const std::vector<double>& s, double q) {
  if (s.empty()) return 0;
  return s[static_cast<size_t>(std::round(q * double(s.size() - 1)))];
}

std::string ms3(double v) { return fixed_text(v, 3); }

// A float in a list as the reports print lists: "7.0", "12.5", "inf".
void append_list_number(std::string& out, double v) {
  // JSON has no notation for infinity or NaN, so those take the other path.
  if (std::isfinite(v))
    append_json_number(out, v);
  else
    append_shortest_text(out, v);
}

std::string rounded_list(std::initializer_list<double> values) {
  std::string out = "[";
  bool first = true;
  for (double v : values) {
    if (!first) out += ", ";
    first = false;
    // Many of these values are floats widened to double, where 0.1 turns into 0.10000000149011612;
    // rounding keeps such digits out of the report.
    append_list_number(out, round_scaled(v, 100.0));
  }
  return out + "]";
}

// Only elements with a key or one of these roles can be reported, so plain layout containers under
// the buttons do not count as overlaps.
bool considered(const ToolElement& e) {
  return e.key || e.role == "button" || e.role == "textbox" || e.role == "icon";
}

}  // namespace

double percentile(std::span<const double> values, double q) {
  return at_quantile(sorted(values), q);
}

std::string timing_summary(const RunTimings& t) {
  std::string out;
  if (t.frame_count > 0) {
    // `last_frame` is an index counted from 0: a last frame of 119 after 2 s reads as 120 frames
    // and 60.0 frames/s.
    const double frames = double(t.last_frame + 1);
    out += "zarn: " + std::to_string(t.last_frame + 1) + " frames in " +
           fixed_text(t.wall_seconds, 2) + " s wall (" + fixed_text(frames / t.wall_seconds, 1) +
           " frames/s)\n";
  }
  const std::span<const double> times = t.frame_cpu_ms;
  const size_t n = times.size();
  const double first = n > 0 ? times[0] : 0;
  // The mean leaves out the first frame, which has its own figure, while the percentiles and the
  // maximum include it. Times of 50, 4 and 6 give a mean of 5, a p50 of 6 and a maximum of 50.
  // With a single frame the mean is that frame's time.
  const double mean =
      n >= 2 ? std::accumulate(times.begin() + 1, times.end(), 0.0) / double(n - 1) : first;
  const std::vector<double> s = sorted(times);
  out += "zarn: " + std::to_string(n) + " frames at " + shortest_text(t.fps) + " fps, gpu init " +
         fixed_text(t.gpu_init_ms, 1) + " ms, first frame " + fixed_text(first, 2) +
         " ms, frame cpu mean " + ms3(mean) + " ms p50 " + ms3(percentile(times, 0.5)) + " p95 " +
         ms3(percentile(times, 0.95)) + " max " + ms3(s.empty() ? 0 : s.back()) + ", " +
         std::to_string(t.instances) + " instances\n";
  // Either list may be empty; its percentiles then print as 0.000.
  const std::span<const double> animating = t.animating_ms, at_rest = t.at_rest_ms;
  out += "zarn: animating frames " + std::to_string(animating.size()) + " (cpu p50 " +
         ms3(percentile(animating, 0.5)) + " p95 " + ms3(percentile(animating, 0.95)) +
         " ms), at-rest frames " + std::to_string(at_rest.size()) +
         " (the window draws none; forced cpu p50 " + ms3(percentile(at_rest, 0.5)) + " p95 " +
         ms3(percentile(at_rest, 0.95)) + " ms), layout nodes " + std::to_string(t.layout_nodes) +
         ", glyphs " + std::to_string(t.glyphs) + "\n";
  if (t.cache_renders + t.cache_reuses > 0)
    out += "zarn: cache layers rendered " + std::to_string(t.cache_renders) + ", composited from a kept target " +
           std::to_string(t.cache_reuses) + "\n";
  return out;
}

std::string first_pixels_line(const FirstPixels& f) {
  const nlohmann::json j = {{"frame_cpu_ms", f.frame_cpu_ms}, {"gpu_init_ms", f.gpu_init_ms},
                            {"headless_ms", f.headless_ms},   {"pixel_bytes", f.pixel_bytes},
                            {"readback_ms", f.readback_ms},   {"runtime_ms", f.runtime_ms},
                            {"state_ms", f.state_ms}};
  return "zarn-first-pixels " + json_text(j);
}

std::string chrome_report(std::span<const ToolElement> elements,
                          std::optional<motion::Vec2> position) {
  // Without a position the buttons are taken to start at 7, 6, which makes the tested area run
  // from 3 to 71 across and from 2 to 24 down.
  const motion::Vec2 p = position.value_or(motion::Vec2{7, 6});
  const double ax0 = double(p.x) - 4, ax1 = double(p.x) + 64, ay0 = double(p.y) - 4,
               ay1 = double(p.y) + 18;
  std::string out;
  size_t overlapping = 0;
  for (const ToolElement& e : elements) {
    if (!considered(e)) continue;
    const motion::Rect& r = e.frame;
    // Empty and almost transparent elements cannot cover anything visible. Written as a negated
    // test, it also skips a frame whose size is NaN.
    if (!(r.w > 0 && r.h > 0 && e.opacity > 0.01f)) continue;
    const double x0 = r.x, y0 = r.y, x1 = double(r.x) + r.w, y1 = double(r.y) + r.h;
    // The comparisons are strict, so touching edges are no overlap: with the default position, an
    // element starting at x 71 is left out.
    if (!(ax0 < x1 && x0 < ax1 && ay0 < y1 && y0 < ay1)) continue;
    ++overlapping;
    out += "zarn: chrome: " + (e.key ? *e.key : e.path) + " overlaps the traffic lights at " +
           rounded_list({r.x, r.y, r.w, r.h}) + "\n";
  }
  // The closing line is added even when nothing overlaps, with a count of 0.
  out += "zarn: chrome: traffic lights at " + rounded_list({p.x, p.y, 14.0, 14.0}) + ", " +
         std::to_string(overlapping) + " overlapping elements\n";
  return out;
}

nlohmann::json placement_record(double t, uint64_t display, const motion::Rect& frame) {
  return nlohmann::json{
      {"display", display}, {"frame", rect_json(frame.x, frame.y, frame.w, frame.h)}, {"t", t}};
}

// Expects the value made by placement_record, so the printed line and the record carry the same
// fields.
std::string placement_line(const nlohmann::json& record) {
  return "zarn-placed " + json_text(record);
}

std::string video_written_text(const std::string& path, uint64_t frames, double fps) {
  return "wrote " + path + " (" + std::to_string(frames) + " frames at " + shortest_text(fps) +
         " fps)";
}

}  // namespace zarn
