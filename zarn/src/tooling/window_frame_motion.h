#pragma once
// The window frame of a headless run following a size request: each side on a spring of its own
// from where the running motion is (or the current frame, at rest) to the requested size,
// within the window's limits. The run samples it before each frame turn and lays the view out
// at the sampled size.
#include <array>
#include <optional>

#include "zarn-motion/src/segment.h"
#include "zarn/src/platform/window_options.h"
#include "zarn/src/runtime/records/turn_effects.h"

namespace zarn {

struct WindowFrameMotion {
  std::array<float, 2> target{};             // width, height in points
  std::array<motion::MotionSegment, 2> lanes;  // offsets from the target
  double end = 0;                            // seconds of the run's clock
};

// Rest thresholds of the frame's springs: points and points per second.
inline constexpr float kFrameRestPoints = 0.25f;
inline constexpr float kFrameRestSpeed = 2.5f;

// The motion toward `requested` (clamped to the limits) asked at `time`; none when it takes
// the size at once (no spring), and `frame` is then the new size.
std::optional<WindowFrameMotion> window_frame_motion_start(const std::optional<WindowFrameMotion>& running,
                                                           std::array<float, 2>& frame, std::array<float, 2> requested,
                                                           std::optional<LogicalSize> min, std::optional<LogicalSize> max,
                                                           std::optional<SpringPair> spring, double time);

// The frame's size at `time`; the target from the end on.
std::array<float, 2> window_frame_sample(const WindowFrameMotion& m, double time);

}  // namespace zarn
