/*
 * Ends group opacity returns that the motion scene reports as ready: their elements lose both rest
 * fields and the GroupRest track, then the request list is pruned through the same element lookup.
 */
#include "zarn/src/runtime/frame_end/group_rests.h"

#include <algorithm>
#include <optional>

#include "zarn-motion/src/store/tracks.h"

namespace zarn {

bool group_rests_settle(std::span<ElementRecord> elements, const IdIndex& by_id, motion::MotionScene& scene,
                        std::vector<motion::PropRequestEntry>& requests) {
  if (requests.empty()) return false;
  // An id with no index entry, or with an index past the table, yields nullopt, which the pruning
  // below takes as gone.
  auto element = [&](uint64_t node) -> std::optional<motion::PropRequestElement> {
    const IdIndex::Entry* at = by_id.find(node);
    if (!at || at->second >= elements.size()) return std::nullopt;
    const ElementRecord& r = elements[at->second];
    return motion::PropRequestElement{at->second, motion::NodeId{r.node_id}, r.group_opacity_returning != 0};
  };
  // Collected first: settling changes the flags the walk reads.
  const std::vector<uint32_t> ready = motion::runtime_prop_request(scene, requests, element);
  motion::MotionStore& store = scene.store;
  for (uint32_t i : ready) {
    ElementRecord& r = elements[i];
    r.group_opacity_returning = 0;
    r.group_rest = 0;
    const motion::NodeId id{r.node_id};
    if (const std::optional<uint32_t> t = motion::store_find_track(store, id, motion::PropId::GroupRest)) {
      motion::store_take_node_tracks(store, id, *t);
      motion::store_remove_track(store, *t);
    }
  }
  // What is left waits while its element still returns; a request for a gone element is done.
  std::erase_if(requests, [&](const motion::PropRequestEntry& e) {
    // The lookup reads the record afresh, so an element settled above shows a cleared flag and its
    // request goes too.
    const std::optional<motion::PropRequestElement> el = element(e.element_id);
    return !el || !el->group_rest_marker;
  });
  // Requests dropped only because their element is gone do not count.
  return !ready.empty();
}

}  // namespace zarn
