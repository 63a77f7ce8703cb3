/*
 * Fills pending glyph boxes in the atlas pages. Boxes that share an outline and its settings are
 * grouped, their masks are made on the pool, and the calling thread then copies each mask into its
 * page. Jobs, groups and outputs are matched by position alone, so their orders must stay in step.
 */
#include "zarn/src/render/cpu_boot/fill.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "zarn-base/src/log.h"
#include "zarn/src/render/cpu_boot/clock.h"
#include "zarn/src/text/atlas_fill.h"
#include "zarn/src/text/outline/fill.h"

namespace zarn::cpu_boot {
namespace {

// Boxes of one group draw the same outline at the same rows; only x, w and pen x differ.
bool same_draw(const FillItem& a, const FillItem& b) {
  // Floats are compared by bits, which makes same_draw a true equivalence even for NaN; comparing
  // with a group's first job is therefore enough.
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  return a.record == b.record && a.hint == b.hint && bits(a.scale) == bits(b.scale) &&
         bits(a.radius) == bits(b.radius) && a.mode == b.mode && a.h == b.h && bits(a.pen_y) == bits(b.pen_y);
}

struct Job {
  uint64_t page = 0;
  FillItem item;
};

struct Group {
  // Indices into the job list, never empty once the group is made.
  std::vector<uint32_t> jobs;
  uint64_t texels = 0;
};

}  // namespace

AtlasFillStats cpu_atlas_fill(PaintThreads& pool, GlyphAtlas& atlas) {
  const uint64_t start = now_ns();
  std::vector<Job> jobs;
  for (FillJob& page : take_pending_atlas_fills(atlas, FillTake::Cpu)) {
    for (const FillItem& it : page.items) jobs.push_back({page.page, it});
  }
  AtlasFillStats stats;
  stats.masks = jobs.size();

  std::vector<Group> groups;
  for (uint32_t j = 0; j < jobs.size(); ++j) {
    auto g = std::find_if(groups.begin(), groups.end(),
                          [&](const Group& x) { return same_draw(jobs[x.jobs.front()].item, jobs[j].item); });
    if (g == groups.end()) {
      groups.push_back({});
      g = groups.end() - 1;
    }
    g->jobs.push_back(j);
    g->texels += uint64_t{jobs[j].item.w} * jobs[j].item.h;
  }
  // Largest groups come first. The sort must precede the building of items, because outputs[g] is
  // read back as groups[g].
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.texels > b.texels; });
  for (const Job& j : jobs) stats.texels += uint64_t{j.item.w} * j.item.h;
  // Rounded up: 3100 texels want 3 participants, so 2 extra workers if the pool has them. Without
  // texels the caller works alone.
  const uint64_t wanted = (stats.texels + kTexelsPerFillThread - 1) / kTexelsPerFillThread;
  const uint64_t extra = std::min<uint64_t>(pool.worker_count(), wanted > 0 ? wanted - 1 : 0);
  stats.threads = extra + 1;

  std::vector<std::vector<FillItem>> items;
  items.reserve(groups.size());
  for (const Group& g : groups) {
    std::vector<FillItem>& list = items.emplace_back();
    for (uint32_t j : g.jobs) list.push_back(jobs[j].item);
  }
  OutlineFillJobs work(outline_store_snapshot(atlas.outlines), std::move(items));
  if (!jobs.empty()) pool.run(extra, [&] { fill_outline_jobs(work); });
  const uint64_t mid = now_ns();

  for (size_t g = 0; g < groups.size(); ++g) {
    std::vector<std::vector<uint8_t>>& masks = work.outputs[g].masks;
    for (size_t k = 0; k < groups[g].jobs.size() && k < masks.size(); ++k) {
      const Job& j = jobs[groups[g].jobs[k]];
      // A box whose page the atlas does not have is skipped, though it stays counted in masks and
      // texels.
      if (j.page >= atlas_page_count(atlas)) continue;
      AtlasPage& page = atlas_page(atlas, j.page);
      const FillItem& it = j.item;
      const std::vector<uint8_t>& mask = masks[k];
      const uint64_t end = (uint64_t{it.y} + it.h) * kAtlasPageSide;
      // Tests the page's width, the page's bytes and the mask's size before copying, as memcpy
      // checks none of them.
      if (uint64_t{it.x} + it.w > kAtlasPageSide || end > page.pixels.size() ||
          mask.size() < uint64_t{it.w} * it.h)
        fatal("a glyph fill box outside its atlas page");
      for (uint32_t r = 0; r < it.h; ++r) {
        std::memcpy(page.pixels.data() + (uint64_t{it.y} + r) * kAtlasPageSide + it.x,
                    mask.data() + uint64_t{r} * it.w, it.w);
      }
      // One row more on either side, stopping at row 0: y 10 and h 5 pass 9 and 16.
      widen_rows(page.dirty_rows, it.y > 0 ? it.y - 1 : 0, it.y + it.h + 1);
    }
  }
  const uint64_t end = now_ns();
  stats.cover_ns = since(start, mid);
  stats.copy_ns = since(mid, end);
  return stats;
}

}  // namespace zarn::cpu_boot
