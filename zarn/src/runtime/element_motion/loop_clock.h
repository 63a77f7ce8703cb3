#pragma once
// Element clocks: each element's effective rate is its own rate times its parent's. Putting an
// element on the clock group of its rate can move its local time; its word reveals and its
// looping animation move by the same amount, so that nothing on screen jumps.
#include <cstddef>
#include <span>
#include <vector>

#include "zarn-motion/src/looping.h"
#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/element_motion/commit_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/elements/node_hash.h"

namespace zarn {

struct LoopClockTargets {
  motion::MotionScene& scene;
  motion::LoopMap& loops;
  NodeMap<WordReveal>& reveals;
};

// Samples the elements from `multipliers.size()` up to `count`, appending one effective rate
// each. With `ignore_own_rates` (leaving elements) an element's own rate counts as 1 and only
// elements with a scene node change clocks.
void loop_clock_sample(const LoopClockTargets& to, std::span<const ElementRecord> table, size_t count,
                       std::vector<float>& multipliers, bool ignore_own_rates);

}  // namespace zarn
