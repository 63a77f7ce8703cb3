#include "zarn/src/runtime/frame_end/group_rests.h"

#include <optional>

#include "zarn-motion/src/store/tracks.h"

namespace zarn {

bool group_rests_settle(std::span<ElementRecord> elements, motion::MotionScene& scene) {
  motion::MotionStore& store = scene.store;
  bool any = false;
  for (ElementRecord& r : elements) {
    if (!r.group_opacity_returning) continue;
    const motion::NodeId id{r.node_id};
    const std::optional<uint32_t> t = motion::store_find_track(store, id, motion::PropId::GroupRest);
    if (t && store.active_pos[*t] != motion::kNone) continue;
    r.group_opacity_returning = 0;
    if (t) {
      motion::store_take_node_tracks(store, id, *t);
      motion::store_remove_track(store, *t);
    }
    any = true;
  }
  return any;
}

}  // namespace zarn
