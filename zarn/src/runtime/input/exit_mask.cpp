/*
 * Replaces the hovered list and reports the difference in two ways: queued changes for elements
 * without hover delays, and returned deadlines for the caller to schedule. Ids are looked up again
 * in the current tables on each call, because the list holds key paths and not element indices.
 */
#include "zarn/src/runtime/input/exit_mask.h"

#include <algorithm>

#include "zarn/src/runtime/elements/exit_mask.h"
#include "zarn/src/runtime/input/hit.h"

namespace zarn {

namespace {

// One nonzero delay is enough to take both enter and leave off the immediate path.
bool has_hover_delay(const ElementRecord& rec) {
  const ElHandlers* h = rec.handlers.get();
  return h && (h->hover_enter_delay != 0.0f || h->hover_leave_delay != 0.0f);
}

std::optional<uint32_t> first_with_key(std::span<const ElementRecord> elements, std::string_view id) {
  for (uint32_t i = 0; i < elements.size(); ++i) {
    if (elements[i].key_path == id) return i;
  }
  return std::nullopt;
}

bool contains(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

HoverTarget hover_target_at(const InputTables& t, std::span<const uint8_t> hoverable, std::string_view id) {
  const std::optional<uint32_t> e = element_index_for_key(t, id);
  if (!e) return {};
  // An empty table accepts any live element, but an index past the end of a filled one is refused.
  // The element is returned even when refused.
  const bool accepted = hoverable.empty() || (*e < hoverable.size() && hoverable[*e] != 0);
  return {accepted, e};
}

std::vector<HoverDeadline> filter_exit_masked_ids(const InputTables& t, std::span<const uint8_t> hoverable,
                                                  std::span<const std::string> pending_delays,
                                                  std::vector<std::string>& hovered, std::vector<std::string> next,
                                                  bool keep_current, InteractionQueue& queue) {
  if (keep_current) {
    next.clear();
    for (const std::string& id : hovered) {
      if (hover_target_at(t, hoverable, id).accepted) next.push_back(id);
    }
  }
  // An id without a live element has no delays to read, so its change is queued at once.
  auto change = [&](const std::string& id, bool entered) {
    const auto el = first_with_key(t.elements, id);
    if (el && has_hover_delay(t.elements[*el])) return;  // its deadlines end or start the hover
    push_interaction(queue, interaction::HoverChange{id, entered});
  };
  // Both passes need the old list, so it is replaced only afterwards. Going from {a, b} to {b, c}
  // queues a as left, then c as entered, and nothing for b.
  for (const std::string& id : hovered) {
    if (!contains(next, id)) change(id, false);
  }
  for (const std::string& id : next) {
    if (!contains(hovered, id)) change(id, true);
  }
  hovered = std::move(next);

  // Starting from the pending ids gives one that has left the list an entry too, with `hovered`
  // false.
  std::vector<std::string> delayed(pending_delays.begin(), pending_delays.end());
  for (const std::string& id : hovered) {
    const HoverTarget h = hover_target_at(t, hoverable, id);
    if (h.element && has_hover_delay(t.elements[*h.element])) delayed.push_back(id);
  }
  // Sorting brings equal ids together, as `unique` drops only adjacent repeats.
  std::stable_sort(delayed.begin(), delayed.end());
  delayed.erase(std::unique(delayed.begin(), delayed.end()), delayed.end());
  std::vector<HoverDeadline> out;
  for (const std::string& id : delayed) {
    HoverDeadline d;
    d.id = id;
    d.element = element_index_for_key(t, id);
    d.hovered = contains(hovered, id);
    if (d.element) {
      if (const ElHandlers* h = t.elements[*d.element].handlers.get()) {
        d.hover_in = h->hover_enter_delay;
        d.hover_out = h->hover_leave_delay;
      }
    }
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace zarn
