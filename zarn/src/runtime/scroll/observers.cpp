/*
 * Turns a viewport's current metrics into an event for its observer, but only when they differ
 * from the snapshot of what that observer last heard. The snapshot is rewritten only together with
 * an event, so a quiet frame costs the comparisons alone.
 */
#include "zarn/src/runtime/scroll/observers.h"

#include <cmath>
#include <variant>

namespace zarn {

bool scroll_observer_driving(const ScrollState& s) {
  return s.mode.core.input_moved || s.mode.core.moving || !std::holds_alternative<scroll_mode::Free>(s.mode.kind);
}

std::optional<ScrollObserverEvent> scroll_observer_diff(ScrollObserverSnapshot& seen, const ScrollObservation& now) {
  const ScrollObserverEvent& m = now.metrics;
  const float offset[2] = {m.offset_x, m.offset_y};
  const float extents[6] = {m.content_width,  m.content_height,  m.max_offset_x,
                            m.max_offset_y,   m.presented_width, m.presented_height};
  const uint8_t direction = m.right_to_left ? 1 : 0;
  // 255 marks a snapshot that was never filled: the first report is due, yet never counts as a
  // move.
  const bool observed = seen.direction != 255;
  bool due = !seen.handler.same(now.handler) || !observed || direction != seen.direction;
  for (int i = 0; i < 2; ++i) due = due || offset[i] != seen.offset[i];
  for (int i = 0; i < 6; ++i) due = due || extents[i] != seen.extents[i];
  if (!due) return std::nullopt;
  ScrollObserverEvent e = m;
  e.driving = now.driving;
  // Driven from 10 to 10.005 the event goes out with `moved` false, from 10 to 10.5 with true.
  e.moved = now.driving && observed &&
            (std::fabs(offset[0] - seen.offset[0]) > 0.01f || std::fabs(offset[1] - seen.offset[1]) > 0.01f);
  seen.handler = now.handler;
  for (int i = 0; i < 2; ++i) seen.offset[i] = offset[i];
  for (int i = 0; i < 6; ++i) seen.extents[i] = extents[i];
  seen.direction = direction;
  return e;
}

}  // namespace zarn
