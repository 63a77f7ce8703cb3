#include "zarn/src/runtime/commit/seen_rows.h"

#include <optional>

#include "zarn/src/runtime/commit/key_find.h"
#include "zarn/src/runtime/commit/build_state.h"

namespace zarn {

void virtual_seen_rows(RuntimeBuildState& build) {
  const std::vector<ElementRecord>& elements = build.elements;
  for (auto& [key, s] : build.lists) {
    s.visible_keys.clear();
    const std::optional<uint32_t> list = key_index_find(build, key);
    const std::optional<uint32_t> viewport = key_index_find(build, s.viewport_key);
    if (!list || !viewport) continue;
    // The viewport's window over its content, where the rows are laid out.
    const ElementRecord& v = elements[*viewport];
    auto state = build.scroll.states.find(v.node_id);
    const float offset = state == build.scroll.states.end() ? 0.0f : float(state->second.offset);
    const float y0 = v.abs_rect[1] + offset;
    const float y1 = v.abs_rect[3] + offset;
    // The list's subtree follows it; its direct children are the rows.
    for (uint32_t i = *list + 1; i < elements.size(); ++i) {
      const ElementRecord& r = elements[i];
      if (!r.parent || *r.parent < *list) break;
      if (*r.parent != *list || !r.key()) continue;
      const float top = r.abs_rect[1];
      const float bottom = r.abs_rect[3];
      if (bottom > top && top < y1 && bottom > y0) s.visible_keys.emplace_back(*r.key());
    }
  }
}

}  // namespace zarn
