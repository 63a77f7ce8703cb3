#include "zarn/src/runtime/motion/paint_containers.h"

namespace zarn {

std::vector<PaintContainer> paint_containers_of(std::span<const PaintNodeState> states) {
  std::vector<PaintContainer> out;
  out.reserve(states.size());
  for (const PaintNodeState& s : states) {
    PaintContainer c;
    // The paint shifts laid-out points (scrolling, sticky placement, travel, anchoring) and then
    // maps them from `from` to `to` at its scale.
    c.content_offset = {s.shift.x, s.shift.y};
    c.translate = {s.from.x, s.from.y};
    c.scale = s.scale;
    c.origin = {s.to.x, s.to.y};
    out.push_back(c);
  }
  return out;
}

}  // namespace zarn
