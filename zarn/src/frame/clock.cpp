#include "zarn/src/frame/clock.h"

#include <algorithm>

namespace zarn::frame {

FrameAdvance frame_clock_advance(FrameClock& clock, Instant now, bool realtime) {
  const double e = now < clock.last_tick ? 0.0 : std::chrono::duration<double>(now - clock.last_tick).count();
  clock.last_tick = std::max(clock.last_tick, now);
  if (!realtime) return FrameAdvance{0.0, kFrameStep};
  const double capped = std::min(e, kRealtimeCap);
  const double step = std::min(capped, kFrameStep);
  return FrameAdvance{capped - step, step};
}

}  // namespace zarn::frame
