/*
 * Flips the reduced-motion setting in the commit state and the scene's store together, then
 * dirties the scene; an unchanged setting costs nothing.
 */
#include "zarn/src/runtime/reduced_motion.h"

#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {

bool runtime_set_reduced_motion(Runtime& rt, bool on) {
  const uint8_t v = on ? 1 : 0;
  if (rt.commit.reduced_motion == v) return false;
  rt.commit.reduced_motion = v;
  rt.commit.scene.store.reduced_motion = on;
  motion::scene_mark_all_dirty(rt.commit.scene);
  rt.rebuild_needed = true;
  return true;
}

}  // namespace zarn
