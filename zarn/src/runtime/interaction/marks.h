#pragma once
// Trace marks (moments a handler names) and traced values (a label with a number) for a tool that
// watches a run. While no tool watches, handlers' marks cost a flag test and nothing is kept.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/cx_requests.h"  // the handlers' marks and values

namespace zarn {

struct InputTrace;

// The history keeps at most this many marks; when full, its older half goes.
inline constexpr size_t kMarkHistoryMax = 512;

// The turn hands what its handlers marked to the watching tool: marks, in order, to the history,
// values as their labels' latest (`latest` absent: no tool watches). The lines handlers built go
// to the trace log while it records. The effects' lists are emptied.
void turn_marks_take(InputTrace& trace, std::optional<std::unordered_map<std::string, float>>& latest,
                     std::vector<std::string>& history, TurnEffects& effects);

}  // namespace zarn
