#include "zarn/src/runtime/element_motion/paint_containers.h"

namespace zarn {

PaintContainer paint_container_of(const PaintNodeState& s) {
  PaintContainer c;
  // The paint shifts laid-out points (scrolling, sticky placement, travel, anchoring) and then
  // maps them from `from` to `to` at its scale.
  c.content_offset = {s.shift.x, s.shift.y};
  c.translate = {s.from.x, s.from.y};
  c.scale = s.scale;
  c.origin = {s.to.x, s.to.y};
  return c;
}

}  // namespace zarn
