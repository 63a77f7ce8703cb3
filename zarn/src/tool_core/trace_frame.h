#pragma once
// The frame lines of a --trace file, after its header: one compact JSON object per rendered
// frame. Each element gets a small id the first time it is traced; its metadata ("m") is
// written once, afterwards only what changed: geometry and opacity ("e"), scroll offsets ("sc"),
// layout targets ("retarget"), elements that went away ("g"); with the frame time ("t"), the
// motion figures and the reasons the window animates ("quality"), the input lines ("ev") and
// the scale and blur channels of every traced element.
#include <string>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/runtime/forward.h"
#include "zarn/src/tool_core/trace_header.h"

namespace zarn {

// The frame's object without its closing brace, for what a window adds after it:
// {"n":1,"t":… (a time that is not finite is written as null).
std::string frame_trace_object(double t_ms);
// The whole line, with its line feed.
std::string frame_trace_line(double t_ms);

// The runtime's frame line, with its line feed.
std::string frame_trace_runtime_line(TraceWriter& trace, Runtime& rt, double t_ms, double cpu_ms);
// Writes the line; a line the file does not take fails with "{path}: {error}".
Status write_frame_trace(TraceWriter& trace, Runtime& rt, double t_ms, double cpu_ms);

uint32_t intern_trace_id(TraceWriter& trace, const std::string& key_path);
// The names of the set bits of the ten activity kinds, in bit order.
std::vector<std::string> activity_kind_names(uint32_t bits);

// Writes what is buffered; a trace that could not be written says so on standard error.
void trace_finish(TraceWriter& trace);
// The same for a run that ends on it: "{path}: {error}" when the trace lost bytes.
Status trace_close(TraceWriter& trace);

}  // namespace zarn
