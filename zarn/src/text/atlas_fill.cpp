/*
 * Keeps the glyph map and the per-page fill queues in step. Taking trusts the map over the queue,
 * so a stale key yields no item; requeuing goes the other way, scanning the whole map for filled
 * glyphs and queuing them again.
 */
#include "zarn/src/text/atlas_fill.h"

#include <utility>

namespace zarn {

std::vector<FillJob> take_pending_atlas_fills(GlyphAtlas& atlas, FillTake take, uint64_t last_page) {
  std::vector<std::vector<GlyphKey>> queues = std::move(atlas.pending_fills);
  atlas.pending_fills.clear();
  std::vector<FillJob> jobs;
  for (uint64_t page = 0; page < queues.size(); ++page) {
    if (page > last_page) {
      if (!queues[page].empty()) {
        // Sized to the old page count so that the kept queue stays at its own page index;
        // repeating it for later pages changes nothing.
        atlas.pending_fills.resize(queues.size());
        atlas.pending_fills[page] = std::move(queues[page]);
      }
      continue;
    }
    FillJob job{page, {}};
    job.items.reserve(queues[page].size());
    for (const GlyphKey& key : queues[page]) {
      GlyphMapValue* v = glyph_map_find(atlas.glyph_map, key);
      if (!v || v->kind != GlyphMapKind::FillPending || v->placement.page != page) continue;
      const AtlasPlacement& p = v->placement;
      const OutlineFillParams& f = v->fill;
      job.items.push_back(FillItem{p.x, p.y, p.w, p.h, f.pen_x, f.pen_y, f.record, f.hint, f.scale, f.radius, f.coverage});
      // Changing the kind here also makes a second copy of the same key fail the pending check
      // above.
      if (take == FillTake::Gpu) v->kind = GlyphMapKind::FillDone;
      if (take == FillTake::Cpu) v->kind = GlyphMapKind::CpuMask;
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

void requeue_uploaded_fills(GlyphAtlas& atlas, uint64_t page, uint32_t from, uint32_t to) {
  for (auto& [key, v] : atlas.glyph_map) {
    if (v.kind != GlyphMapKind::FillDone || v.placement.page != page) continue;
    // Summed in 64 bits so that y + h cannot wrap.
    const uint64_t top = v.placement.y, bottom = uint64_t{v.placement.y} + v.placement.h;
    if (top > to || from > bottom) continue;
    v.kind = GlyphMapKind::FillPending;
    atlas_queue_fill(atlas, page, key);
  }
}

}  // namespace zarn
