#pragma once
// The empty handler request record every path that runs handlers starts from.
#include <optional>
#include <string>

#include "zarn/src/runtime/records/cx.h"

namespace zarn {

// What a new record copies of the window's runtime.
struct HandlerRequestsSeed {
  HandlerState state;
  double frame_time = 0;
  double clock_time = 0;
  Modifiers modifiers;
  bool focus_shown = false;
  std::optional<std::string> focus_name;
  bool tracing = false;  // a trace sink is attached or the motion scene records
  bool marks = false;    // a tool watches trace marks and values
};

// Every request list empty, the thread's current input stamp, the runtime values handlers read,
// and the key fields at their none values.
Cx handler_requests_new(const HandlerRequestsSeed& seed);

}  // namespace zarn
