/*
 * Turns the frame's help regions into targets. Each region starts as one rectangle mapped through
 * its element's scope, the hit regions from its above_from index on are subtracted in turn, and
 * what remains is emitted piece by piece with the same text.
 */
#include "zarn/src/runtime/frame_end/help_list.h"

#include <string>

#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/paint/paint_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/record_parts.h"

namespace zarn {

namespace {

// Corners are (x, y) and (z, w). Touching edges do not overlap: x ranges 0 to 10 and 10 to 20 fail
// at 10 < 10.
bool strictly_overlap(const Vec4& a, const Vec4& b) { return a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w; }

// U+001F between a label and its keys reads as a space, U+001E between rows as a line break.
std::string plain(std::string text) {
  for (char& c : text) {
    if (c == '\x1f') c = ' ';
    if (c == '\x1e') c = '\n';
  }
  return text;
}

}  // namespace

std::vector<HelpTarget> help_list_targets(const InputTables& t, std::span<const PaintNodeState> states,
                                          std::span<const ClipScope> scopes, float ds) {
  std::vector<HelpTarget> out;
  if (!t.hits) return out;
  const std::vector<HitRegion>& hits = t.hits->regions;
  for (const HelpRegion& h : t.hits->help) {
    const std::optional<uint32_t> e = region_element(t, h.node_id);
    if (!e || is_exit_masked(t, *e) || t.elements[*e].hidden) continue;
    if (t.modal && t.modal->outside(*e)) continue;
    const std::optional<std::string>& help = record_props(t.elements[*e]).tooltip;
    if (!help) continue;
    std::vector<Vec4> pieces{node_scope_rect(*e, {h.rect.x0, h.rect.y0, h.rect.x1, h.rect.y1}, ds, states, scopes)};
    // Stops early once the area is fully covered, and then no target is emitted for it.
    for (size_t i = h.above_from; i < hits.size() && !pieces.empty(); ++i) {
      const std::optional<uint32_t> other = region_element(t, hits[i].node_id);
      if (!other || element_inside(t, *other, *e)) continue;
      const HitRect& r = hits[i].rect;
      const Vec4 cover = node_scope_rect(*other, {r.x0, r.y0, r.x1, r.y1}, ds, states, scopes);
      bool overlaps = false;
      for (const Vec4& p : pieces) overlaps = overlaps || strictly_overlap(p, cover);
      if (!overlaps) continue;
      // Built apart because pieces is being read. A piece spanning x 0 to 100, covered at full
      // height from 40 to 60, leaves 0 to 40 and 60 to 100.
      std::vector<Vec4> left;
      for (const Vec4& p : pieces)
        for (const Vec4& band : rect_subtract(p, cover)) left.push_back(band);
      pieces = std::move(left);
    }
    const std::string text = plain(*help);
    for (const Vec4& p : pieces) out.push_back(HelpTarget{{p.x, p.y, p.z, p.w}, text});
  }
  return out;
}

}  // namespace zarn
