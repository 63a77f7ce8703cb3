/*
 * Prunes the travel list to elements that still have a Travel track or whose scene node is
 * exiting, and commits the flight plan again only when an entry went.
 */
#include "zarn/src/runtime/frame_end/flights_keep.h"

#include <algorithm>

#include "zarn-motion/src/store/tracks.h"
#include "zarn/src/runtime/elements/exit_mask.h"

namespace zarn {

bool travel_keep_flying(CommitState& cs) {
  if (cs.travel.empty()) return false;
  const size_t before = cs.travel.size();
  std::erase_if(cs.travel, [&](const TravelListEntry& t) {
    return !motion::store_find_track(cs.scene.store, motion::NodeId{t.node}, motion::PropId::Travel) &&
           !scene_node_exiting(cs.scene, t.node);
  });
  if (cs.travel.size() == before) return false;
  flights_plan_commit(cs.flights, cs.travel);
  return true;
}

}  // namespace zarn
