#pragma once
// The frame lines of a --trace file, after its header: one compact JSON object per rendered
// frame with the frame's time in milliseconds (rounded to three decimals), on the run's clock.
#include <string>

#include "zarn-base/src/result.h"
#include "zarn/src/tooling/trace_header.h"

namespace zarn {

// The frame's object without its closing brace, for what a window adds after it:
// {"n":1,"t":… (a time that is not finite is written as null).
std::string frame_trace_object(double t_ms);
// The whole line, with its line feed.
std::string frame_trace_line(double t_ms);

void write_frame_trace(TraceWriter& trace, double t_ms, double cpu_ms);

// Writes what is buffered; a trace that could not be written says so on standard error.
void trace_finish(TraceWriter& trace);

}  // namespace zarn
