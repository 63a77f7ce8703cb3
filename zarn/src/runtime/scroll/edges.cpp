/*
 * Turns scroll offsets into at-end and near-end events for the elements whose handlers ask for
 * them. A pass goes from the scroll states to element indexes, works out each answer, and queues
 * an event when it differs from the one stored in the state. Those stored flags are what one pass
 * leaves for the next, which is why the states are passed as mutable.
 */
#include "zarn/src/runtime/scroll/edges.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "zarn/src/runtime/scroll/offset_bounds.h"

namespace zarn {

bool scroll_at_end(const ScrollState& s) { return s.offset >= scroll_max_bound(s.max_offset) - 1; }

double scroll_end_position(const ScrollState& s) {
  const double max = scroll_max_bound(s.max_offset);
  // While animating to 400 with a maximum of 1000 the end is 400; a target at or past the maximum
  // gives the maximum.
  const auto* a = std::get_if<scroll_mode::Animating>(&s.mode.kind);
  // A NaN target is no target.
  if (a && a->anim_target_kind == kAnimateToTarget && a->anim_target < max) return a->anim_target;
  return max;
}

float near_end_threshold(std::span<const ElementRecord> elements, uint32_t viewport) {
  const ElementRecord& v = elements[viewport];
  const ElHandlers* h = v.handlers.get();
  float height = v.rect[3];
  // The index check also ends the walk at a parent outside the table; without a match the
  // viewport's own height stays.
  if (h && h->near_end_key) {
    // The ancestors in the key path, nearest first: the first one with the key.
    for (std::optional<uint64_t> p = v.parent; p && *p < elements.size(); p = elements[*p].parent) {
      if (elements[*p].key() == h->near_end_key) {
        height = elements[*p].rect[3];
        break;
      }
    }
  }
  const float distance = h ? h->near_end_threshold : 0.0f;
  return std::isnan(height) ? distance : std::max(distance, height);
}

bool scroll_edge_reports(std::span<const ElementRecord> elements, std::span<const uint8_t> exit_mask,
                         const IdIndex& element_of_node, ScrollStates& states,
                         InteractionQueue& queue) {
  if (states.empty()) return false;
  // Only viewports have states: they are looked up, not the whole table, and reported in
  // table order.
  std::vector<uint32_t> viewports;
  for (const auto& [node, s] : states) {
    auto e = element_of_node.find(node);
    if (e != element_of_node.end() && e->second < elements.size()) viewports.push_back(e->second);
  }
  std::sort(viewports.begin(), viewports.end());
  bool queued = false;
  for (uint32_t i : viewports) {
    const ElementRecord& r = elements[i];
    const ElHandlers* h = r.handlers.get();
    if (!h || (!h->on_at_end && !h->on_near_end) || (i < exit_mask.size() && exit_mask[i])) continue;
    auto it = states.find(r.node_id);
    if (it == states.end()) continue;
    ScrollState& s = it->second;
    if (h->on_at_end) {
      const bool at_end = scroll_at_end(s);
      // The flag is stored together with the push, so an unchanged answer queues nothing in later
      // passes.
      if (s.at_end_reported != at_end) {
        s.at_end_reported = at_end;
        push_interaction(queue, interaction::ElementFlag{r.key_path, at_end});
        queued = true;
      }
    }
    if (h->on_near_end) {
      // The comparison is strict: with the end at 1000 and a threshold of 600, offset 300 is far
      // (700 left) and offset 400 is not (600 left).
      const bool far = scroll_end_position(s) - s.offset > double(near_end_threshold(elements, i));
      if (s.far_from_end_reported != far) {
        s.far_from_end_reported = far;
        push_interaction(queue, interaction::ElementFlagAlt{r.key_path, far});
        queued = true;
      }
    }
  }
  return queued;
}

}  // namespace zarn
