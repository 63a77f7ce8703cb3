/*
 * Brackets a commit with work on the scroll states shared through the pass view. Before it,
 * anchors are recorded and sticking viewports are set to their end; after it, anchors are applied
 * and offsets are updated from the new tables.
 */
#include "zarn/src/runtime/interaction/scroll_commit.h"

#include <algorithm>

#include "zarn/src/runtime/scroll/anchor.h"
#include "zarn/src/runtime/scroll/bottom.h"
#include "zarn/src/runtime/scroll/offset_bounds.h"
#include "zarn/src/runtime/scroll/offsets.h"
#include "zarn/src/runtime/scroll/scroll_pass_view.h"

namespace zarn {

void scroll_pre_commit(const ScrollPassView& view, TurnEffects& effects) {
  scroll_keep_anchor(view, effects);
  ScrollRuntime& sr = view.scroll;
  if (sr.holds.reveals.empty()) return;
  const ScrollTables t = view.tables();
  for (const RevealHold& h : sr.holds.reveals) {
    if (!h.stick) continue;
    // Holds name the viewport by key path, while states are filed under node id, so the element is
    // looked up first; a hold that finds neither is skipped.
    const std::optional<uint32_t> v = element_with_path(t, h.viewport_key);
    if (!v) continue;
    auto it = sr.states.find(t.elements[*v].node_id);
    if (it == sr.states.end()) continue;
    ScrollState& s = it->second;
    // The maximum is measured afresh before the offset takes it, since the stored one may predate
    // growth of the content.
    s.max_offset = scroll_max_bound(viewport_max_offset(sr, t, *v));
    s.offset = s.max_offset;
    scroll_state_apply(s, scroll_event::ReachedEnd{});
  }
}

bool scroll_apply_input(const ScrollPassView& view) {
  ScrollRuntime& sr = view.scroll;
  const bool moved = std::any_of(sr.states.begin(), sr.states.end(),
                                 [](const auto& e) { return e.second.mode.core.input_moved; });
  if (!moved) return false;
  scroll_offsets_update(sr, view.tables(), &view.pointer, 0.0f);
  return true;
}

void scroll_post_commit(const ScrollPassView& view) {
  scroll_anchors_apply(view);
  ScrollRuntime& sr = view.scroll;
  // Without holds, offsets are updated only if input moved one; with any hold the update runs
  // regardless.
  if (sr.holds.anchors.empty() && sr.holds.reveals.empty()) {
    (void)scroll_apply_input(view);
    return;
  }
  const ScrollTables t = view.tables();
  scroll_holds_drop_invalid_anchors(sr.holds, t, sr.states);
  scroll_offsets_update(sr, t, &view.pointer, 0.0f);
}

}  // namespace zarn
