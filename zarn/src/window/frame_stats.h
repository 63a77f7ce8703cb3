#pragma once
// The report printed to standard error when a run's trace ends: the window surface's
// counters, the application's own line, and the present timing read back from the trace file.
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "zarn/src/frame/present_time.h"
#include "zarn/src/frame/surface_stats.h"

namespace zarn {

struct FrameStatsSources {
  std::shared_ptr<frame::SharedSurfaceRecord> surface;  // windowed runs only
  std::function<std::string()> app_line;
  std::optional<std::string> trace_path;  // the trace file, written out; none without one
};

// The present summary of a trace: the header's "hz" (60 unless a positive number), frame lines
// (those with "t"), presented ("present_ms" a number) and skipped ("present_ms" anything else),
// intervals ("present_dt_ms") and lags ("present_ms" - "target_ms"). Lines that don't parse are
// passed over.
frame::PresentStats trace_present_summary(std::istream& in);

// "zarn: frames …" and "zarn: app …" when there are surface statistics, then the "present: …"
// line when the trace file can be read. The lines, each with its line feed.
std::string frame_stats_text(const FrameStatsSources& sources);
void print_frame_stats(const FrameStatsSources& sources);

}  // namespace zarn
