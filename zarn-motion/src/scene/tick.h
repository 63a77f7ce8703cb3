#pragma once
// The scene's per-frame tick: step the store, retire finished exits and travels, resolve.
#include <span>

#include "zarn-motion/src/scene/scene.h"

namespace zarn::motion {

// Borrowed from the scene until its next change.
struct TickResult {
  std::span<const NodeOutput> rows;
  std::span<const NodeId> removed;
  std::span<const MotionEvent> events;
  bool any_active = false;
};

TickResult scene_tick(MotionScene& scene);
// Resolves dirty nodes between ticks without advancing time.
void scene_resample(MotionScene& scene);

}  // namespace zarn::motion
