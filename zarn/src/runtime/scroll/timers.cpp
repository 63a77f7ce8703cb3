/*
 * Walks the states once, clearing due timers and keeping the smallest time left; the answer is
 * empty when no comparable time is still waiting.
 */
#include "zarn/src/runtime/scroll/timers.h"

namespace zarn {

std::optional<double> scroll_timers_update(ScrollStates& states, double now) {
  const double t = now + 1e-6;
  std::optional<double> earliest;
  for (auto& [node, s] : states) {
    if (!s.wake_at) continue;
    const double due = s.wake_at->time;
    if (t >= due) {
      s.wake_at.reset();
    } else if (due == due && (!earliest || due < *earliest)) {
      earliest = due;
    }
  }
  return earliest;
}

}  // namespace zarn
