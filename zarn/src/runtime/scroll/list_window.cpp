/*
 * Answers whether a virtual list's realised rows still suit its viewport's offset. Both queries
 * first turn the viewport's scroll state into a list-relative position and then hand that to the
 * list's own window functions. When that position cannot be found, both answer false.
 */
#include "zarn/src/runtime/scroll/list_window.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zarn {

namespace {

struct ListScroll {
  bool follow_end = false;
  float offset = 0;  // list-relative
};

std::optional<ListScroll> list_scroll(const ScrollTables& t, const ScrollStates& states, std::string_view list_key,
                                      const VirtualListState& list) {
  std::optional<uint64_t> node = node_of_key(t, list_key);
  std::optional<uint32_t> element = node ? element_of_node(t, *node) : std::nullopt;
  if (!element || scroll_exit_masked(t, *element)) return std::nullopt;
  // The list element and its viewport are separate lookups: the first must be present and not
  // leaving, the second must have a scroll state.
  std::optional<uint64_t> viewport = node_of_key(t, list.viewport_key);
  if (!viewport) return std::nullopt;
  auto it = states.find(*viewport);
  if (it == states.end()) return std::nullopt;
  const ScrollState& s = it->second;
  // The maximum may not be measured yet for an offset the measure pass just wrote; only an offset
  // that is no number is corrected.
  const float offset = std::isfinite(s.offset) ? float(s.offset) : 0.0f;
  // With the list's origin at 120, offset 500 becomes 380, and offset 50 becomes 0 because the
  // list starts further down.
  return ListScroll{scroll_pinned(s), std::max(offset - list.origin, 0.0f)};
}

}  // namespace

bool virtual_list_window_stale(const ScrollTables& t, const ScrollStates& states,
                               std::string_view list_key, VirtualListState& list) {
  const std::optional<ListScroll> at = list_scroll(t, states, list_key, list);
  return at && virtual_list_window_stale(list, at->follow_end, at->offset);
}

bool virtual_list_window_oversized(const ScrollTables& t, const ScrollStates& states,
                                   std::string_view list_key, VirtualListState& list) {
  const std::optional<ListScroll> at = list_scroll(t, states, list_key, list);
  // The comparison is strict, so an excess of exactly one viewport extent is not yet oversized.
  return at && list.viewport_extent < virtual_list_window_excess(list, at->follow_end, at->offset).first;
}

}  // namespace zarn
