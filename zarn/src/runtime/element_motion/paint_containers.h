#pragma once
// What each painted element applied to its children in the last paint, as the next commit
// reads it to carry flights between containers: a child's laid-out point p was drawn at
// (p + content_offset - translate) * scale + origin.
#include "zarn/src/runtime/element_motion/commit_types.h"
#include "zarn/src/runtime/records/paint_node_state.h"

namespace zarn {

PaintContainer paint_container_of(const PaintNodeState& s);

}  // namespace zarn
