#include "zarn/src/runtime/scroll/state_sync.h"

#include "zarn/src/runtime/scroll/scroll_tables.h"

namespace zarn {

void scroll_states_sync(ScrollStates& states, std::span<const ElementRecord> elements,
                        const ScrollSyncInputs& in) {
  for (size_t i = 0; i < elements.size(); ++i) {
    const ElementRecord& r = elements[i];
    // Read in place, as most records hold no props and the call per record cost more than the rest.
    const ElProps* props = r.semantics.get();
    if (!props || (props->scroll_mode == 2 && props->stick_to_end == 2)) continue;
    // A viewport's own stick-to-end option says whether it opens following its end.
    const uint8_t setting = props->stick_to_end != 2 ? props->stick_to_end : props->scroll_mode;
    auto [it, fresh] = states.try_emplace(r.node_id);
    ScrollState& s = it->second;
    if (fresh) s = scroll_state_new(setting, r.rtl != 0, in.viewport_w, in.viewport_h);
    s.x_reversed = r.rtl != 0;
    // What was scrolled to while the secret showed in plain must not stay in view.
    if (i < in.secret_marks.size() && in.secret_marks[i]) scroll_state_reset(s, in.viewport_w, in.viewport_h);
    const float* seen = s.offset_motion.reset_viewport;
    if (in.layout_level >= 2 && scroll_sticks_to_end(setting)) {
      scroll_state_apply(s, scroll_event::ReachedEnd{});
    } else if (in.layout_level == 0 && seen[0] == in.viewport_w && seen[1] == in.viewport_h) {
      continue;
    }
    delayed_motion_reset(s.offset_motion, in.viewport_w, in.viewport_h);
  }
}

}  // namespace zarn
