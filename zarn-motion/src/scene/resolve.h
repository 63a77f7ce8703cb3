#pragma once
// Turning dirty scene nodes into published outputs, and the snapped rectangles paint reads.
#include <array>
#include <optional>
#include <utility>

#include "zarn-motion/src/scene/scene.h"

namespace zarn::motion {

// Resolves the dirty nodes in traversal order, appending their outputs to rows.
void scene_resolve(MotionScene& scene);

// A rectangle (x, y, w, h) with its edges rounded to 1/64 of a device pixel.
std::array<float, 4> scene_snap_rect(std::array<float, 4> r, float scale);
std::optional<std::array<float, 4>> scene_snapped_rect(const MotionScene& scene, NodeId id);
std::optional<std::array<float, 4>> scene_snapped_clip(const MotionScene& scene, NodeId id);

struct LayoutError {
  size_t count = 0;
  float error = 0;
};
LayoutError scene_max_layout_error(const MotionScene& scene);

}  // namespace zarn::motion
