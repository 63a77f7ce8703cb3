#pragma once
// What the geometry-motion checks read of a window's runtime: the motion scene, the travel list,
// the scroll state and the frame time. One is made for each call from the runtime; it holds no
// state of its own.
#include <span>

namespace zarn {

namespace motion {
struct MotionScene;
}
struct ScrollRuntime;
struct TravelListEntry;

struct GeometryMotionView {
  const motion::MotionScene& scene;
  std::span<const TravelListEntry> travel;
  const ScrollRuntime& scroll;
  double now = 0;
};

}  // namespace zarn
