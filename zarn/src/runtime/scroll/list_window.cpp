#include "zarn/src/runtime/scroll/list_window.h"

#include <algorithm>
#include <cmath>

namespace zarn {

bool virtual_list_window_stale(const ScrollTables& t, const ScrollStates& states,
                               std::string_view list_key, VirtualListState& list) {
  std::optional<uint64_t> node = node_of_key(t, list_key);
  std::optional<uint32_t> element = node ? element_of_node(t, *node) : std::nullopt;
  if (!element || scroll_exit_masked(t, *element)) return false;
  std::optional<uint64_t> viewport = node_of_key(t, list.viewport_key);
  if (!viewport) return false;
  auto it = states.find(*viewport);
  if (it == states.end()) return false;
  const ScrollState& s = it->second;
  // The maximum may not be measured yet for an offset the measure pass just wrote; only an offset
  // that is no number is corrected.
  const float offset = std::isfinite(s.offset) ? float(s.offset) : 0.0f;
  const bool follow_end = scroll_pinned(s);
  const float y = std::max(offset - list.origin, 0.0f);
  if (virtual_list_window_stale(list, follow_end, y)) return true;
  // More than a viewport realised outside the overscanned rows: the window shrinks again.
  return list.viewport_extent < virtual_list_window_excess(list, follow_end, y).first;
}

}  // namespace zarn
