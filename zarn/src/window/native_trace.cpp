/*
 * Counts a window's presented frames and, when a path was given, writes a line for each, from the
 * first redraw until native_trace_finish.
 */
#include "zarn/src/window/native_trace.h"

#include <chrono>

#include "zarn-base/src/number_text.h"
#include "zarn/src/tool_core/trace_frame.h"

namespace zarn {

std::optional<NativeTrace> native_trace_new(const ToolingArgs& args, bool selected) {
  if (!args.native || !selected) return std::nullopt;
  // A frame limit alone is enough: with no path no writer opens, and frames are only counted.
  if (!args.trace && !args.frames) return std::nullopt;
  NativeTrace t;
  t.path = args.trace;
  t.trace_all = args.trace_all;
  t.frame_limit = args.frames;
  return t;
}

void native_trace_redraw(NativeTrace& t, WindowInstant redraw_start, float width, float height, float scale,
                         double hz) {
  // Later redraws return here, so origin stays at the first one.
  if (t.writer || !t.path) return;
  t.writer = trace_jsonl_open(*t.path, "wall", width, height, hz > 0 ? hz : 60.0, scale);
  t.writer->trace_all = t.trace_all;
  t.origin = redraw_start;
}

bool native_trace_presented(NativeTrace& t, WindowInstant presented) {
  ++t.frames;
  if (t.writer) {
    const double ms = std::chrono::duration<double, std::milli>(presented - t.origin).count();
    t.writer->out.write(
        frame::write_present_json(t.history, frame::PresentAt{round_scaled(ms, 1000.0)}, true, frame_trace_object(ms)) + "\n");
  }
  // With a limit of 3, the third present returns true, and so does each one after it.
  return t.frame_limit && t.frames >= *t.frame_limit;
}

void native_trace_finish(NativeTrace& t) {
  if (t.writer) trace_finish(*t.writer);
}

}  // namespace zarn
