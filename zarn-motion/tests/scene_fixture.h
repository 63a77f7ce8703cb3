/*
 * Gives the tests a scene whose time moves by call and not by the real clock, with short builders
 * for fades and mounts. Each frame sets the store's time before it ticks the scene, so the tick
 * works at the new time.
 */
#pragma once
// A scene on a 60 fps virtual clock, for scripted scene tests.
#include <cmath>

#include "zarn-motion/src/scene/presence.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/resolve.h"
#include "zarn-motion/src/scene/tick.h"
#include "zarn-motion/src/scene/travel.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn-motion/src/store/tracks.h"

namespace zarn::motion::testing {

struct SceneClock {
  MotionScene scene;
  int frame_no = 0;

  explicit SceneClock(float scale = 2.0f) { scene.store.scale = scale; }

  double now() const { return scene.store.now; }
  TickResult frame() {
    ++frame_no;
    // Computed from the frame count, not by adding 1/60 each time, so rounding does not build up:
    // frame 60 is exactly 1.0 s.
    store_set_time(scene.store, frame_no / 60.0);
    return scene_tick(scene);
  }
  const NodeOutput& out(NodeId id) {
    // Returned for a node that is not in the scene, so a test can read a removed node without a
    // crash.
    static NodeOutput none;
    auto i = scene_node_index(scene, id);
    return i ? scene.nodes[*i].output : none;
  }
  // The node must be in the scene, because the optional is read without a check.
  uint32_t index(NodeId id) { return *scene_node_index(scene, id); }
};

inline PresenceSpec fade_spec(float duration = 0.32f) {
  PresenceSpec s;
  s.enter_spring = {duration, 0};
  s.exit_spring = {duration, 0};
  s.enter_look.opacity = 0;
  s.exit_look.opacity = 0;
  return s;
}

inline PresenceMount mount_at(std::array<float, 4> frame, PresenceSpec spec = {},
                              std::optional<NodeId> parent = std::nullopt) {
  PresenceMount m;
  m.parent = parent;
  m.frame = frame;
  m.spec = spec;
  m.fill = {0.2f, 0.4f, 0.6f, 1};
  return m;
}

inline bool finite(const NodeOutput& o) {
  for (float v : o.rect) {
    if (!std::isfinite(v)) return false;
  }
  return std::isfinite(o.opacity) && std::isfinite(o.scale[0]) && std::isfinite(o.blur);
}

}  // namespace zarn::motion::testing
