#include "zarn-motion/src/scene/edge_error.h"

#include <algorithm>
#include <cmath>

#include "zarn-motion/src/scene/resolve.h"

namespace zarn::motion {

SceneEdgeError scene_edge_error(const MotionScene& scene) {
  SceneEdgeError out;
  const float px = std::max(scene.pixel_scale, 1.0f);
  for (const NodeOutput& o : scene.rows) {
    if (o.state != kPublishedPresent || o.tag == OutputTag::None) continue;
    const std::optional<uint32_t> i = scene_node_index(scene, o.id);
    if (!i || *i >= scene.geometry.size()) continue;
    // On the grid the outputs are placed on, so that a node at rest stands exactly there.
    const std::array<float, 4> s = scene_snap_rect(scene.geometry[*i].settled_rect, scene.store.scale);
    const std::array<float, 4>& r = o.rect;
    const float errors[4] = {r[0] - s[0], r[1] - s[1], (r[0] + r[2]) - (s[0] + s[2]), (r[1] + r[3]) - (s[1] + s[3])};
    out.edges += 4;
    for (float e : errors)
      if (std::isfinite(e)) out.largest_px = std::max(out.largest_px, std::fabs(e) * px);
  }
  return out;
}

}  // namespace zarn::motion
