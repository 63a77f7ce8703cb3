#pragma once
// Whether element geometry is still in motion: something flies, a virtual stack's rows or a
// scroll viewport still move, or a frame, offset or travel track runs. Hit testing, key handling
// and the turn ask it before trusting where elements are. Other moving properties (opacity,
// colours, scale) do not count. A viewport's timer that still waits counts as motion for those
// who ask before trusting positions; the turn, deciding whether to ask for frames, passes
// `timers` false: the timer wakes the window at its deadline instead.
#include <cstdint>

#include "zarn/src/runtime/element_motion/geometry_motion_view.h"

namespace zarn {

bool motion_needs_frame(const GeometryMotionView& v, bool timers = true);

// Whether one element's node moves on screen: a live frame, offset or travel track, or its
// scroll viewport still moving.
bool node_geometry_moving(const GeometryMotionView& v, uint64_t node);

}  // namespace zarn
