/*
 * Formats each frame's time as a JSON line and hands it to the trace's output, which trace_finish
 * flushes.
 */
#include "zarn/src/tooling/trace_frame.h"

#include "zarn-base/src/log.h"
#include "zarn-base/src/number_text.h"

namespace zarn {

std::string frame_trace_object(double t_ms) {
  std::string line = "{\"n\":1,\"t\":";
  append_json_number(line, round_scaled(t_ms, 1000.0));
  return line;
}

std::string frame_trace_line(double t_ms) { return frame_trace_object(t_ms) + "}\n"; }

void write_frame_trace(TraceWriter& trace, double t_ms, double /*cpu_ms*/) { trace.out.write(frame_trace_line(t_ms)); }

void trace_finish(TraceWriter& trace) {
  // A failed flush is only logged, so the caller gets no status back.
  if (Status s = trace.out.flush(); !s) log(trace.path + ": " + s.error());
}

}  // namespace zarn
