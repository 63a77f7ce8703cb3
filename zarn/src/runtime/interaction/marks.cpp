#include "zarn/src/runtime/interaction/marks.h"

#include <string>
#include <utility>

#include "zarn/src/runtime/records/trace_log.h"

namespace zarn {

void turn_marks_take(InputTrace& trace, std::optional<std::unordered_map<std::string, float>>& latest,
                     std::vector<std::string>& history, TurnEffects& effects) {
  // The lines handlers built while tracing go to the runtime's trace log.
  std::vector<std::string> lines = std::exchange(effects.trace_lines, {});
  if (trace.active())
    for (std::string& l : lines) trace_log_push(trace.log, std::move(l));
  std::vector<std::string> marks = std::exchange(effects.trace_marks, {});
  std::vector<TracedValue> values = std::exchange(effects.traced_values, {});
  if (!latest) return;  // the tool stopped watching during the turn
  for (std::string& m : marks) {
    if (history.size() >= kMarkHistoryMax)
      history.erase(history.begin(), history.begin() + kMarkHistoryMax / 2);
    history.push_back(std::move(m));
  }
  for (TracedValue& v : values) (*latest)[std::move(v.label)] = v.value;
}

}  // namespace zarn
