#include "zarn/src/tooling/trace_frame.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "zarn-base/src/json_text.h"
#include "zarn-base/src/log.h"

namespace zarn {

std::string frame_trace_line(double t_ms) {
  const double t = std::round(t_ms * 1000) / 1000;
  return json_text(nlohmann::json{{"n", 1}, {"t", t}}) + "\n";
}

void write_frame_trace(TraceWriter& trace, double t_ms, double /*cpu_ms*/) { trace.out.write(frame_trace_line(t_ms)); }

void trace_finish(TraceWriter& trace) {
  if (Status s = trace.out.flush(); !s) log(trace.path + ": " + s.error());
}

}  // namespace zarn
