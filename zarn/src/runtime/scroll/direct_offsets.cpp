/*
 * Applies offsets requested from outside directly to existing scroll states, in request order, so
 * a later request for the same node and axis wins. Each counts as input, and a vertical one also
 * decides whether the viewport sticks to its end.
 */
#include "zarn/src/runtime/scroll/direct_offsets.h"

#include <cmath>

#include "zarn/src/runtime/scroll/offset_bounds.h"

namespace zarn {

void scroll_offsets_set(ScrollStates& states, const ScrollTables& t,
                        std::span<const DirectOffsetRequest> requests) {
  if (requests.empty() || states.empty()) return;
  for (const DirectOffsetRequest& q : requests) {
    std::optional<uint32_t> e = element_of_node(t, q.node_id);
    // A node absent from the table never sticks, but its state can still be moved.
    const bool stick = e && scroll_sticks_to_end(scroll_setting_of(t.elements[*e]));
    auto it = states.find(q.node_id);
    if (it == states.end()) continue;
    // A position from outside that is no position (NaN, infinite) would hide all content.
    if (!std::isfinite(q.offset)) continue;
    ScrollState& s = it->second;
    scroll_state_apply(s, scroll_event::InputMoved{});
    double old = 0, now = 0;
    if (q.horizontal) {
      old = s.x_offset;
      s.x_offset = now = scroll_clamp_offset(q.offset, s.x_max_offset);
    } else {
      old = s.offset;
      s.offset = now = scroll_clamp_offset(q.offset, s.max_offset);
      // A running animation keeps its mode; only the offset changes.
      if (!scroll_animating(s)) {
        if (stick && now >= scroll_max_bound(s.max_offset) - 0.5) {
          scroll_state_apply(s, scroll_event::ReachedEnd{});
        } else {
          scroll_state_apply(s, scroll_event::LeftEnd{});
        }
      }
    }
    // The pin decision above stands even when the offset barely changed; only the wake is skipped.
    if (std::fabs(now - old) <= 0.001) continue;
    s.offset_generation += 1;
    s.wake_at = ScrollWake{s.offset_generation, t.now + kDirectOffsetWake};
  }
}

}  // namespace zarn
