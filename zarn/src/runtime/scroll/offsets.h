#pragma once
// The per-frame pass over every scroll viewport: each axis first goes to the touch capture
// (while a touch holds, drags or flings it, the capture's actions move it); otherwise the axis
// refreshes its maximum from the laid-out content, advances a programmatic animation (a spring)
// or a fling (an exponential decay), and clamps its offset into [0, maximum]. The vertical axis
// runs the stick-to-bottom steps around its own step. A time step of 0 re-measures and
// re-clamps without advancing anything.
#include <cstdint>

#include "zarn/src/runtime/scroll/scroll_runtime.h"

namespace zarn {

inline constexpr float kFlingStopSpeed = 1.0f;                   // px/s: a fling not above it stops
inline constexpr motion::Spring kDefaultScrollSpring{0.32f, 0};  // programmatic scrolls
inline constexpr float kAnimationRestDistance = 0.1f;            // px
inline constexpr float kAnimationRestSpeed = 4.0f;               // px/s

// Answers whether something still moves. `pointer` is the pointer state whose press a touch
// drag may cancel (may be null).
bool scroll_offsets_update(ScrollRuntime& rt, const ScrollTables& t, PointerState* pointer,
                           float dt);

// One step of a vertical programmatic animation; answers whether it goes on.
bool scroll_animation_step(ScrollState& s, float dt);

}  // namespace zarn
