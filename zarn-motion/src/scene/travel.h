#pragma once
// Handing nodes their laid-out frames: jumps, per-axis and per-edge animations, and travel from
// the drawn place to a new one.
#include <array>
#include <optional>
#include <utility>

#include "zarn-motion/src/scene/scene.h"

namespace zarn::motion {

struct FrameMotion {
  AnimateRequest horizontal;
  AnimateRequest vertical;
  std::optional<std::pair<AnimateRequest, AnimateRequest>> directional;  // leading edge, trailing edge
  bool travel = false;

  static FrameMotion instant() { return {}; }
};

// Absolute drawn edges and their velocities (logical pixels, pixels per second).
struct Edges {
  float left = 0, left_v = 0, top = 0, top_v = 0, right = 0, right_v = 0, bottom = 0, bottom_v = 0;
};

struct VisualOrigin {
  float x = 0, vx = 0, y = 0, vy = 0;
};

struct TravelOffset {
  float dx = 0, dy = 0, dvx = 0, dvy = 0;
};

// Lane by lane, as the array's == compares, without its loop.
inline bool frame_lanes_equal(const std::array<float, 4>& a, const std::array<float, 4>& b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// A node at `frame` with no frame track and no flight: updating its frame moves nothing.
inline bool scene_node_keeps_frame(const SceneNode& n, const std::array<float, 4>& frame) {
  return frame_lanes_equal(frame, n.frame) && !n.travel_active && !slot_present(n, raw(PropId::Frame));
}

// scene_update_node_frame past its lookup and its test for a node left as it is.
void scene_update_node_frame_at(MotionScene& scene, uint32_t index, std::array<float, 4> frame,
                                const FrameMotion& motion, std::array<float, 4> correction);

// correction: position (x, y) then velocity (x, y), added to the drawn edges when a travel starts.
// `hint`: where the node is likely found (see scene_node_index_at). Inline: most nodes of a
// commit keep their frame, and the test is the whole of their call.
[[gnu::always_inline]] inline void scene_update_node_frame(MotionScene& scene, NodeId id,
                                                           std::array<float, 4> frame, const FrameMotion& motion,
                                                           std::array<float, 4> correction, uint32_t hint = kNone) {
  const std::optional<uint32_t> i = scene_node_index_at(scene, id, hint);
  if (!i) return;
  if (scene_node_keeps_frame(scene.nodes[*i], frame)) return;
  scene_update_node_frame_at(scene, *i, frame, motion, correction);
}
void travel_start(MotionScene& scene, uint32_t index, std::array<float, 4> from, std::array<float, 4> velocities,
                  const FrameMotion& motion);
void travel_cancel(MotionScene& scene, NodeId id);
std::optional<TravelOffset> travel_offset_of(const MotionScene& scene, NodeId id);

Edges scene_layout_edges(const MotionScene& scene, uint32_t index);
Edges scene_visual_edges(const MotionScene& scene, uint32_t index);
VisualOrigin scene_visual_origin(const MotionScene& scene, uint32_t index);
Edges travel_edges(const MotionScene& scene, uint32_t index, const TravelState& travel, std::array<float, 2> ancestors);
// The sum of the frame origins of every ancestor.
std::array<float, 2> scene_ancestors_origin(const MotionScene& scene, uint32_t index);

}  // namespace zarn::motion
