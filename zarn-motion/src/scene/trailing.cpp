#include <cmath>

#include "zarn-motion/src/scene/scene.h"
#include "zarn-motion/src/store/tracks.h"

namespace zarn::motion {

void store_trailing_shift(MotionScene& scene, uint32_t p, float dx) {
  MotionStore& store = scene.store;
  for (uint32_t c = scene_node(scene, p).first_child; c != kNone; c = scene.nodes[c].next_sibling) {
    SceneNode& child = scene.nodes[c];
    if (!child.trailing) continue;
    child.frame[0] += dx;
    if (child.travel_active) child.travel.target[0] += dx;
    scene_mark_dirty(scene, c);
    const TrackSlot slot = slot_of(child, raw(PropId::Frame));
    if (!slot.present) continue;
    // A slot whose track was removed (and maybe reused by another element) must not be
    // written through: the handle is checked, and a stale slot is dropped.
    auto t = store_resolve(store, slot.handle);
    if (!t) {
      slot_clear(child, raw(PropId::Frame));
      continue;
    }
    if (dx != 0.0f || std::isnan(dx)) {
      const uint32_t f = store.first_lane[*t];
      const uint32_t lanes = store.lane_count[*t];
      for (uint32_t lane : {0u, 2u}) {
        if (lane > 0 && lanes <= 2) break;
        const uint32_t s = f + lane;
        store.targets[s] += dx;
        store.values[s] += dx;
        for (uint32_t k = store.scheduled_heads[s]; k != kNone; k = store.scheduled_pool[k].next) {
          store.scheduled_pool[k].target += dx;
        }
      }
    }
    store_note_set(store, *t);
  }
}

}  // namespace zarn::motion
