#include "zarn/src/runtime/scroll/state_sync.h"

#include "zarn/src/runtime/scroll/scroll_tables.h"

namespace zarn {

void scroll_states_sync(ScrollStates& states, std::span<const ElementRecord> elements, float viewport_w,
                        float viewport_h) {
  for (const ElementRecord& r : elements) {
    const uint8_t setting = scroll_setting_of(r);
    if (setting == 2) continue;
    auto [it, fresh] = states.try_emplace(r.node_id);
    if (fresh) {
      it->second = scroll_state_new(setting, r.rtl != 0, viewport_w, viewport_h);
    } else {
      it->second.x_reversed = r.rtl != 0;
    }
  }
}

}  // namespace zarn
