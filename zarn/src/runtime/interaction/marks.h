#pragma once
// Trace marks (moments a handler names) and traced values (a label with a number) for a tool that
// watches a run. While no tool watches, handlers' marks cost a flag test and nothing is kept.
#include <cstddef>
#include <string_view>

#include "zarn/src/runtime/cx.h"

namespace zarn {

struct Runtime;

// The history keeps at most this many marks; when full, its older half goes.
inline constexpr size_t kMarkHistoryMax = 512;

void cx_trace_mark(Cx& cx, std::string_view text);
void cx_trace_value(Cx& cx, std::string_view label, float value);

// The turn hands what its handlers marked to the watching tool: marks, in order, to the history,
// values as their labels' latest. The effects' lists are emptied.
void turn_marks_take(Runtime& rt, TurnEffects& effects);

}  // namespace zarn
