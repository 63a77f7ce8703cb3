#pragma once
// The trace of a native window (--native --trace FILE): opened at the window's first redraw on
// the wall clock, one line per presented frame with the time since that redraw and the present
// fields, and with --frames N the window closes once N frames are presented.
#include <cstdint>
#include <optional>
#include <string>

#include "zarn/src/frame/present_time.h"
#include "zarn/src/tool_core/args.h"
#include "zarn/src/tool_core/trace_header.h"
#include "zarn/src/window/instant.h"

namespace zarn {

struct NativeTrace {
  std::optional<std::string> path;  // --trace
  bool trace_all = false;
  std::optional<uint64_t> frame_limit;  // --frames with --native
  std::optional<TraceWriter> writer;    // from the first redraw on
  WindowInstant origin{};
  uint64_t frames = 0;  // presented since the window opened
  frame::PresentHistory history;
};

// What this window's options ask for: only a --native run that traces or counts frames has
// one, and only the selected window.
std::optional<NativeTrace> native_trace_new(const ToolingArgs& args, bool selected);

// At the start of a redraw: the first one opens the trace file (a file that cannot be made ends
// the run, as for every output) with the window's size in points, its scale and its monitor's
// refresh rate (60 when the platform doesn't tell).
void native_trace_redraw(NativeTrace& t, WindowInstant redraw_start, float width, float height, float scale,
                         double hz);

// After a present: writes the frame's line; true when the frame limit is reached and the window
// is to close.
bool native_trace_presented(NativeTrace& t, WindowInstant presented);

// Writes what the trace holds; the window is done with it.
void native_trace_finish(NativeTrace& t);

}  // namespace zarn
