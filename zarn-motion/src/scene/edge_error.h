#pragma once
// How far the scene's moving nodes stand from where their motion ends: over the nodes resolved
// this frame, each present node's four edges against its settled rectangle, in device pixels.
#include <cstdint>

#include "zarn-motion/src/scene/scene.h"

namespace zarn::motion {

struct SceneEdgeError {
  uint64_t edges = 0;     // four per present node compared
  float largest_px = 0;   // the largest edge error
};

SceneEdgeError scene_edge_error(const MotionScene& scene);

}  // namespace zarn::motion
