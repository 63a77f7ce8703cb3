#pragma once
// Whether an element is leaving the tree: it or one of its ancestors has a scene node in its
// exit. The frame's cached mask answers while its length matches the table.
#include <cstdint>
#include <span>

#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

bool element_exit_masked(std::span<const ElementRecord> elements, const motion::MotionScene* scene,
                         std::span<const uint8_t> exit_mask, uint32_t index);

// The element's scene node exists and is exiting.
bool scene_node_exiting(const motion::MotionScene& scene, uint64_t node_id);

}  // namespace zarn
