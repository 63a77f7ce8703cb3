/*
 * Samples the loops, scales each result to its element's size and sets the offset where it differs
 * from the one shown. Loops with no value at this time, or whose element is not in the table, are
 * passed over.
 */
#include "zarn/src/runtime/element_motion/loop_offsets.h"

#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/store/clocks.h"

namespace zarn {

void loop_offsets_apply(motion::MotionScene& scene, const motion::LoopMap& loops,
                        bool reduced_motion, std::span<const ElementRecord> table,
                        const IdIndex& by_id) {
  for (const auto& [id, loop] : loops) {
    const double now = motion::store_node_clock_time(scene.store, id);
    const std::optional<motion::LoopVec2> v = motion::looping_value_at(loop, reduced_motion, now);
    if (!v) continue;
    const IdIndex::Entry* at = by_id.find(motion::raw(id));
    if (!at || at->second >= table.size()) continue;
    const ElementRecord& r = table[at->second];
    // A loop value of 0.5 on an element 200 wide gives an offset of 100.
    const motion::Vec2 target{v->x * r.rect[2], v->y * r.rect[3]};
    // A jump only when the shown offset is elsewhere: an unchanged one leaves the node clean.
    const std::optional<motion::Vec2> shown =
        motion::prop_value_vec2(scene, id, motion::PropId::Offset);
    if (shown && shown->x == target.x && shown->y == target.y) continue;
    motion::prop_set_vec2(scene, id, motion::PropId::Offset, motion::ValueKind::Position, target);
  }
}

}  // namespace zarn
