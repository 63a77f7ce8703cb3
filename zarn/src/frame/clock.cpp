#include "zarn/src/frame/clock.h"

#include <algorithm>

#include "zarn/src/runtime/frame_turn.h"

namespace zarn::frame {

FrameAdvance frame_clock_advance(FrameClock& clock, Instant now, bool realtime) {
  const double e = now < clock.last_tick ? 0.0 : std::chrono::duration<double>(now - clock.last_tick).count();
  clock.last_tick = std::max(clock.last_tick, now);
  // The split is the turn's own rule, the same for every host.
  const FramePortions p = frame_portions(e, realtime);
  return FrameAdvance{p.catch_up, p.step};
}

}  // namespace zarn::frame
