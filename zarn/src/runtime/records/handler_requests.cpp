/*
 * Builds the blank record a handler run starts from, out of a seed and the thread's input stamp.
 */
#include "zarn/src/runtime/records/handler_requests.h"

#include "zarn/src/telemetry/hooks.h"

namespace zarn {

Cx handler_requests_new(const HandlerRequestsSeed& seed) {
  Cx cx;
  cx.state = seed.state;
  // Taken from the calling thread, not the seed, so an enclosing `InputStampScope` decides it.
  cx.input_stamp = current_input_stamp();
  cx.modifiers = seed.modifiers;
  cx.frame_time = seed.frame_time;
  cx.clock_time = seed.clock_time;
  cx.effects.handler_time = seed.frame_time;
  cx.focus_shown = seed.focus_shown;
  cx.focus_name = seed.focus_name;
  cx.tracing = seed.tracing;
  cx.marks = seed.marks;
  return cx;
}

}  // namespace zarn
