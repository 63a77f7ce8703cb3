#pragma once
// What the window keeps for its runtime between frames: the base the last turn's wake-ups are
// measured from, and how the runtime answered the question of its next frame, counted per
// answer (the loop's statistics beside the wake-up counts).
#include <array>
#include <cstdint>

#include "zarn/src/runtime/idle_step.h"

namespace zarn {

struct IdlePacing {
  WakeBase base;
  std::array<uint64_t, 3> answers{};  // indexed by kFrameIdle, kFrameWanted, kFrameNow
};

}  // namespace zarn
