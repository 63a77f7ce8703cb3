/*
 * Resolves each request's key path to a stable id and, when that id has a scroll state, applies
 * the reached-end event to it.
 */
#include "zarn/src/runtime/scroll/end_requests.h"

namespace zarn {

void scroll_pin_requested_ends(ScrollStates& states, const StableIds& ids,
                               std::span<const BottomRequest> requests) {
  for (const BottomRequest& r : requests) {
    auto id = ids.by_path.find(r.key_path);
    if (id == ids.by_path.end()) continue;
    auto s = states.find(id->second);
    if (s != states.end()) scroll_state_apply(s->second, scroll_event::ReachedEnd{});
  }
}

}  // namespace zarn
