#include "zarn/src/runtime/input/help.h"

#include "zarn/src/runtime/input/hit.h"

namespace zarn {

namespace {

// The first hit entry above the region that contains the point decides: one of the region's
// own element or its descendants leaves it uncovered, anything else covers it.
bool occluded(const InputTables& t, const HelpRegion& help, uint32_t element, Point p) {
  const std::vector<HitRegion>& regions = t.hits->regions;
  for (size_t i = regions.size(); i > help.above_from; --i) {
    const HitRegion& r = regions[i - 1];
    if (!hit_rect_lookup(t, r.node_id, r.rect, p)) continue;
    const std::optional<uint32_t> e = region_element(t, r.node_id);
    return e && !element_inside(t, *e, element);
  }
  return false;
}

}  // namespace

std::optional<HelpHit> help_region_at(const InputTables& t, Point p) {
  if (!t.hits) return std::nullopt;
  const std::vector<HelpRegion>& help = t.hits->help;
  for (size_t i = help.size(); i > 0; --i) {
    const HelpRegion& h = help[i - 1];
    if (!hit_rect_lookup(t, h.node_id, h.rect, p)) continue;
    const std::optional<uint32_t> e = region_element(t, h.node_id);
    if (!e || is_exit_masked(t, *e)) return std::nullopt;
    const bool scoped = !t.modal || !t.modal->outside(*e);
    return HelpHit{h.region, *e, !occluded(t, h, *e, p) && !t.elements[*e].hidden && scoped};
  }
  return std::nullopt;
}

}  // namespace zarn
