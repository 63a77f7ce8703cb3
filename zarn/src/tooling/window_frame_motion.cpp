/*
 * Turns a size request into one spring per side and reads the size back at a given time. Lanes
 * hold offsets from the target, so a new request first samples the running motion and carries its
 * size and velocity over to the new target.
 */
#include "zarn/src/tooling/window_frame_motion.h"

#include <algorithm>
#include <cmath>

namespace zarn {

std::optional<WindowFrameMotion> window_frame_motion_start(const std::optional<WindowFrameMotion>& running,
                                                           std::array<float, 2>& frame, std::array<float, 2> requested,
                                                           std::optional<LogicalSize> min, std::optional<LogicalSize> max,
                                                           std::optional<SpringPair> spring, double time) {
  std::array<float, 2> target = requested;
  const float lo[2] = {min ? min->width : 1.0f, min ? min->height : 1.0f};
  for (int i = 0; i < 2; ++i) {
    // fmax skips a NaN: a NaN request becomes the lower limit, and a NaN minimum becomes 1.
    float v = std::fmax(target[i], std::fmax(lo[i], 1.0f));
    const float hi = max ? (i == 0 ? max->width : max->height) : NAN;
    // Applied last, so a maximum below the minimum wins.
    if (hi == hi && v > hi) v = hi;  // a maximum that is not a number is no limit
    target[i] = v;
  }
  if (!spring) {
    frame = target;
    return std::nullopt;
  }
  WindowFrameMotion m;
  m.target = target;
  m.end = time;
  for (int i = 0; i < 2; ++i) {
    float value = frame[i], velocity = 0;
    if (running && time < running->end) {
      const motion::LaneSample s = motion::segment_sample(running->lanes[i], time);
      value = running->target[i] + s.offset;
      velocity = s.velocity;
    }
    // Going from 400 to 600 starts at offset -200.
    m.lanes[i] = motion::segment_spring_build(spring->duration, spring->bounce, time, value - target[i], velocity,
                                              kFrameRestPoints, kFrameRestSpeed);
    // A lane without a finite end must not keep the motion running forever.
    if (std::isfinite(m.lanes[i].end)) m.end = std::max(m.end, m.lanes[i].end);
  }
  return m;
}

std::array<float, 2> window_frame_sample(const WindowFrameMotion& m, double time) {
  if (time >= m.end) return m.target;
  std::array<float, 2> out{};
  for (int i = 0; i < 2; ++i) out[i] = m.target[i] + motion::segment_sample(m.lanes[i], std::max(time, m.lanes[i].start)).offset;
  return out;
}

}  // namespace zarn
