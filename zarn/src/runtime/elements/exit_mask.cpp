#include "zarn/src/runtime/elements/exit_mask.h"

namespace zarn {

bool scene_node_exiting(const motion::MotionScene& scene, uint64_t node_id) {
  std::optional<uint32_t> n = motion::scene_node_index(scene, motion::NodeId(node_id));
  return n && motion::scene_node(scene, *n).presence.state == motion::kExiting;
}

bool element_exit_masked(std::span<const ElementRecord> elements, const motion::MotionScene* scene,
                         std::span<const uint8_t> exit_mask, uint32_t index) {
  if (index >= elements.size()) return false;
  if (exit_mask.size() == elements.size()) return exit_mask[index] != 0;
  if (!scene) return false;
  for (std::optional<uint64_t> i = index; i && *i < elements.size(); i = elements[*i].parent) {
    if (scene_node_exiting(*scene, elements[*i].node_id)) return true;
  }
  return false;
}

}  // namespace zarn
