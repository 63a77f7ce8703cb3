/*
 * Answers whether positions may still change, for the whole window or for one node, by reading the
 * motion scene and scroll state without changing them. Both checks return at the first sign of
 * motion and share one test for scroll viewports.
 */
#include "zarn/src/runtime/element_motion/geometry_motion.h"

#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/element_motion/commit_types.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"

namespace zarn {

namespace {

// A deadline this close to the frame counts as reached.
constexpr double kWakeSlack = 1e-6;

// With timers on, a wake still ahead counts as motion: at now = 10, a wake at 10.5 counts, but one
// at 10.0000005 falls within the slack.
bool scroll_moving(const ScrollState& s, double now, bool timers) {
  const ScrollCore& c = s.mode.core;
  return scroll_animating(s) || scroll_fling_active(s) || c.moving || c.input_moved || s.x_animating ||
         s.offset_motion.running || (timers && s.wake_at && s.wake_at->time > now + kWakeSlack);
}

bool moves_geometry(motion::PropId p) {
  return p == motion::PropId::Frame || p == motion::PropId::Offset || p == motion::PropId::Travel;
}

}  // namespace

bool node_geometry_moving(const GeometryMotionView& v, uint64_t node) {
  const motion::NodeId id{node};
  // These are the same three properties that moves_geometry accepts; the two lists must stay in
  // step or the two checks will disagree.
  for (motion::PropId p : {motion::PropId::Frame, motion::PropId::Offset, motion::PropId::Travel})
    if (motion::store_track_live(v.scene, id, p)) return true;
  auto s = v.scroll.states.find(node);
  return s != v.scroll.states.end() && scroll_moving(s->second, v.now, true);
}

bool motion_needs_frame(const GeometryMotionView& v, bool timers) {
  if (!v.travel.empty()) return true;
  const ScrollRuntime& scroll = v.scroll;
  for (const auto& [node, stack] : scroll.stacks)
    if (stack.moving || stack.growing) return true;
  for (const auto& [node, axis] : scroll.row_heights)
    if (!axis_settled(axis)) return true;
  for (const auto& [node, s] : scroll.states)
    if (scroll_moving(s, v.now, timers)) return true;
  const motion::MotionStore& store = v.scene.store;
  // An active index beyond the records is skipped, not read.
  for (uint32_t t : store.active)
    if (t < store.records.size() && moves_geometry(store.records[t].prop)) return true;
  return false;
}

}  // namespace zarn
