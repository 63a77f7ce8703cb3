/*
 * Advances the animation clock, ticks the motion scene and moves the scroll offsets, then stores
 * why another frame is wanted in activity_bits and answers whether there was a reason.
 */
#include "zarn/src/runtime/frame/frame_update.h"

#include "zarn-motion/src/scene/tick.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/scroll/offsets.h"

namespace zarn {

bool frame_update(Runtime& rt, bool instant, double step) {
  (void)instant;
  if (rt.motion_speed > 0 && step > 0) {
    rt.motion_time += step * double(rt.motion_speed);
    motion::store_set_time(rt.commit.scene.store, rt.motion_time);
  }
  const motion::TickResult tick = motion::scene_tick(rt.commit.scene);
  const ScrollTables tables = runtime_scroll_tables(rt);
  // Scrolling runs on the same scaled time as motion: a step of 0.016 at speed 2 gives 0.032, and
  // a speed of zero or less gives 0.
  const float dt = float(step * double(rt.motion_speed > 0 ? rt.motion_speed : 0));
  const bool scrolling = scroll_offsets_update(rt.build.scroll, tables, &rt.input.pointer, dt);
  rt.catch_up_step = 0;
  rt.pending_motion_step = 0;
  uint16_t reasons = 0;
  if (tick.any_active) reasons |= frame_reason::kMotion;
  if (scrolling) reasons |= frame_reason::kScroll;
  rt.activity_bits = reasons;  // the turn adds its own reasons after this
  return reasons != 0;
}

}  // namespace zarn
