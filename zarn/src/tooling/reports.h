#pragma once
// The reports of a headless run: the timing summary at its end, the first-pixels line of
// --first-pixels, the --chrome report and the placement line. The values come from the run;
// the texts are fixed here.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zarn-motion/src/geometry.h"
#include "zarn/src/tooling/tool_element.h"

namespace zarn {

struct RunTimings {
  uint64_t frame_count = 0;  // dumped frames of the plan
  uint64_t last_frame = 0;
  double fps = 60;
  double wall_seconds = 0;           // loop start to now
  std::vector<double> frame_cpu_ms;  // every rendered frame, frame 0 first
  std::vector<double> animating_ms;  // frames after the first, split by whether they animated
  std::vector<double> at_rest_ms;
  double gpu_init_ms = 0;
  uint64_t instances = 0;  // of the last frame's paint stream
  uint64_t layout_nodes = 0;
  uint64_t glyphs = 0;
  // Cache layers the renderer drew into their targets, and composited from a kept target.
  uint64_t cache_renders = 0;
  uint64_t cache_reuses = 0;
};

// sorted[round(q × (n − 1))] of the values in ascending IEEE total order; 0 for none.
double percentile(std::span<const double> values, double q);

// Two to four "zarn: …" lines, each ending in a line feed; the "frames in … s wall" line only
// when the plan dumps frames, the cache layers' line only when the run drew one.
std::string timing_summary(const RunTimings& t);

struct FirstPixels {
  double frame_cpu_ms = 0, gpu_init_ms = 0, headless_ms = 0, readback_ms = 0, runtime_ms = 0,
         state_ms = 0;
  uint64_t pixel_bytes = 0;  // of the last frame read back, 0 when none came back
};
// "zarn-first-pixels {…}", keys in order, non-finite values as null; no line feed.
std::string first_pixels_line(const FirstPixels& f);

// The chrome report's lines ("zarn: chrome: …", each ending in a line feed) for the elements of
// the snapshot frame, around the traffic lights at the position (else 7, 6).
std::string chrome_report(std::span<const ToolElement> elements,
                          std::optional<motion::Vec2> position);

// {"display":…,"frame":[x,y,w,h],"t":…} for a window placed on a virtual display.
nlohmann::json placement_record(double t, uint64_t display, const motion::Rect& frame);
// "zarn-placed {…}"; no line feed.
std::string placement_line(const nlohmann::json& record);

// "wrote <path> (<n> frames at <fps> fps)", logged with the "zarn: " prefix after the video is
// done.
std::string video_written_text(const std::string& path, uint64_t frames, double fps);

}  // namespace zarn
