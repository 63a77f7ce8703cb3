#pragma once
// Offset loops: each frame an element with an offset loop is moved, at once, to the loop's value
// on the element's clock, a fraction of the element's own laid-out size on each axis.
#include <span>

#include "zarn-base/src/id_index.h"
#include "zarn-motion/src/looping.h"
#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

void loop_offsets_apply(motion::MotionScene& scene, const motion::LoopMap& loops,
                        bool reduced_motion, std::span<const ElementRecord> table,
                        const IdIndex& by_id);

}  // namespace zarn
