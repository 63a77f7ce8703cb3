/*
 * Keeps repeats out of two request lists, where two requests are the same if kind, property and
 * element agree. A new request is tested against both lists.
 */
#include "zarn/src/runtime/element_motion/prop_requests.h"

#include <algorithm>

namespace zarn {

namespace {

bool holds(std::span<const motion::PropRequestEntry> list, const motion::PropRequestEntry& e) {
  return std::any_of(list.begin(), list.end(), [&](const motion::PropRequestEntry& r) {
    return r.kind == e.kind && r.prop == e.prop && r.element_id == e.element_id;
  });
}

}  // namespace

void group_rest_request(std::vector<motion::PropRequestEntry>& queued,
                        std::span<const motion::PropRequestEntry> pending, uint64_t node) {
  const motion::PropRequestEntry entry{0, motion::PropId::GroupRest, node};
  if (!holds(queued, entry) && !holds(pending, entry)) queued.push_back(entry);
}

void motion_store_take_pending(std::vector<motion::PropRequestEntry>& pending,
                               std::vector<motion::PropRequestEntry>& queued) {
  // Each entry is tested against pending as it grows, so a repeat within queued is dropped too and
  // the first keeps its place.
  for (const motion::PropRequestEntry& e : queued)
    if (!holds(pending, e)) pending.push_back(e);
  queued.clear();
}

}  // namespace zarn
