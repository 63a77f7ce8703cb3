/*
 * Works out which rows of each virtual list lie in view, from the scroll state of the list's
 * viewport. virtual_window_update compares that range with the last one reported and returns the
 * changes, while virtual_unseen_rows_show uses the same range to reveal rows still marked unseen.
 * Both find the scroll state through list_viewport_scroll and write what they have handled back
 * into the list state, so nothing is handled twice.
 */
#include "zarn/src/runtime/scroll/visible_rows.h"

#include <algorithm>

#include "zarn-motion/src/scene/presence.h"

namespace zarn {

const ScrollState* list_viewport_scroll(const VirtualListState& s, const StableIds& ids,
                                        const ScrollStates& scroll) {
  auto id = ids.by_path.find(s.viewport_key);
  if (id == ids.by_path.end()) return nullptr;
  auto st = scroll.find(id->second);
  return st == scroll.end() ? nullptr : &st->second;
}

std::vector<VisibleRowsReport> virtual_window_update(VirtualLists& lists,
                                                     std::span<const ElementRecord> elements,
                                                     std::span<const uint8_t> exit_masked,
                                                     const StableIds& ids,
                                                     const ScrollStates& scroll) {
  std::vector<VisibleRowsReport> out;
  if (lists.empty()) return out;
  for (size_t i = 0; i < elements.size(); ++i) {
    const ElementRecord& r = elements[i];
    if (!r.handlers.has() || !r.handlers.get()->on_virtual_window) continue;
    if (i < exit_masked.size() && exit_masked[i]) continue;
    auto it = lists.find(r.key_path);
    if (it == lists.end()) continue;
    VirtualListState& s = it->second;
    float y = 0.0f;
    bool follow_end = false;
    if (const ScrollState* st = list_viewport_scroll(s, ids, scroll)) {
      // The offset measured from the list's own top: offset 500 with origin 120 gives 380, and a
      // list that starts below the viewport's top gives 0. Without a scroll state the range is
      // taken at 0, not following the end.
      y = std::max(0.0f, float(st->offset) - s.origin);
      follow_end = scroll_pinned(*st);
    }
    auto range = virtual_list_visible_range(s, follow_end, y);
    if (s.reported_range == range) continue;
    // Stored before the report is returned, so the caller must deliver it; the same range is not
    // reported again.
    s.reported_range = range;
    out.push_back({r.key_path, range.first, range.second});
  }
  return out;
}

void virtual_unseen_rows_show(VirtualLists& lists, const StableIds& ids, const ScrollStates& scroll,
                              motion::MotionScene& scene) {
  for (auto& [key, s] : lists) {
    if (s.unseen_row_keys.empty()) continue;
    float y = 0.0f;
    bool follow_end = false;
    if (const ScrollState* st = list_viewport_scroll(s, ids, scroll)) {
      y = std::max(0.0f, float(st->offset) - s.origin);
      follow_end = scroll_pinned(*st);
    }
    const auto [first, end] = virtual_list_visible_range(s, follow_end, y);
    for (uint64_t i = first; i < end && i < s.row_keys.size(); ++i) {
      auto unseen = s.unseen_row_keys.find(s.row_keys[i]);
      if (unseen == s.unseen_row_keys.end()) continue;
      // Built before the erase below, which invalidates `unseen`.
      auto id = ids.by_path.find(key + "/" + *unseen);
      // The mark goes even when the row has no stable id or scene node, so such a row is not tried
      // again.
      s.unseen_row_keys.erase(unseen);
      if (id == ids.by_path.end()) continue;
      const std::optional<uint32_t> n = motion::scene_node_index(scene, motion::NodeId{id->second});
      // An exiting row keeps its exit; snapping it to present would bring it back.
      if (n && scene.nodes[*n].presence.state != motion::kExiting) motion::presence_snap_present(scene, *n);
    }
  }
}

}  // namespace zarn
