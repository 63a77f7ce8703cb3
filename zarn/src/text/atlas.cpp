/*
 * Packs glyph and icon masks into shelves on a small set of pages, and recycles whole pages when
 * room runs out. atlas_allocate finds a slot, atlas_write_glyph fills it and marks rows for
 * upload, and atlas_release_page empties a page along with the cache entries that point into it.
 * atlas_begin_frame runs before a frame's drawing: it trims pages to a budget taken from the area
 * drawn since the last call, then ages their use marks. Those marks protect a page in use this
 * frame from being recycled by a later allocation.
 */
#include "zarn/src/text/atlas.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "zarn-base/src/log.h"

namespace zarn {

namespace {

constexpr uint32_t kShelfEnd = kAtlasPageSide - 1;  // boxes end before the last texel ring

uint32_t add_saturating(uint32_t a, uint64_t b) {
  const uint64_t s = uint64_t(a) + b;
  return s > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(s);
}

// Counting starts at 1, so 0 stays the mark of a page that never had pixels, and no two atlases
// hand out the same number.
uint64_t next_content() {
  static std::atomic<uint64_t> count{0};
  return count.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool is_pinned(uint32_t mask, uint64_t page) { return (mask >> std::min<uint64_t>(page, 31)) & 1u; }

// The shelf rule; a shelf opened for a box that then fails vertically stays open.
std::optional<std::pair<uint32_t, uint32_t>> shelf_fit(AtlasPage& p, uint32_t w, uint32_t h) {
  // A box covers x to x + w - 1 and needs column x + w for its gutter. The largest box, 2046 at x
  // = 1, reaches exactly 2047 and still fits.
  if (p.x + w > kShelfEnd) {
    p.y = p.y + p.shelf_height + 1;
    p.x = 1;
    p.shelf_height = 0;
  }
  if (p.y + h > kShelfEnd) {
    p.full = true;
    return std::nullopt;
  }
  std::pair<uint32_t, uint32_t> at{p.x, p.y};
  // Neighbours share one gutter column: a box 10 wide at x = 1 covers 1 to 10, leaves 11 empty,
  // and the next starts at 12.
  p.x += w + 1;
  p.shelf_height = std::max(p.shelf_height, h);
  return at;
}

// Rows of the CPU copy are added in steps of this many as shelves reach them.
constexpr uint32_t kAtlasRowStep = 64;

// The CPU copy covers at least the rows above `rows`, zeroed when added.
void cover_rows(AtlasPage& p, uint32_t rows) {
  // Growth goes in steps of 64 rows, so a need for 70 rows gives 128. It can move the buffer, so a
  // pointer into pixels must be taken after this call.
  if (p.pixels.size() >= size_t(rows) * kAtlasPageSide) return;
  const uint32_t to = std::min(kAtlasPageSide, (rows + kAtlasRowStep - 1) / kAtlasRowStep * kAtlasRowStep);
  p.pixels.resize(size_t(to) * kAtlasPageSide, 0);
  p.content = next_content();
}

AtlasPage fresh_page(uint64_t stamp) {
  AtlasPage p;
  cover_rows(p, kAtlasRowStep);
  p.stamp = stamp;
  return p;
}

AtlasSlot covered(GlyphAtlas& atlas, AtlasSlot slot, uint32_t h) {
  // The extra row is the gutter below the box, at y + h.
  cover_rows(atlas_page(atlas, slot.page), slot.y + h + 1);
  return slot;
}

// The oldest non-empty page that passes the test; ties go to the lower index.
std::optional<uint64_t> oldest_page(GlyphAtlas& atlas, auto&& admit) {
  std::optional<uint64_t> best;
  for (uint64_t i = 0; i < atlas_page_count(atlas); ++i) {
    const AtlasPage& p = atlas_page(atlas, i);
    if (p.empty() || !admit(p, i)) continue;
    if (!best || p.stamp < atlas_page(atlas, *best).stamp) best = i;
  }
  return best;
}

}  // namespace

GlyphAtlas glyph_atlas_new() {
  GlyphAtlas atlas;
  atlas.page0 = fresh_page(0);
  return atlas;
}

size_t atlas_page_count(const GlyphAtlas& atlas) { return 1 + atlas.extra.size(); }

AtlasPage& atlas_page(GlyphAtlas& atlas, uint64_t page) {
  if (page == 0) return atlas.page0;
  if (page > atlas.extra.size()) fatal("atlas page index out of range");
  return atlas.extra[page - 1];
}

const AtlasPage& atlas_page(const GlyphAtlas& atlas, uint64_t page) {
  if (page == 0) return atlas.page0;
  if (page > atlas.extra.size()) fatal("atlas page index out of range");
  return atlas.extra[page - 1];
}

// Tries the open pages, then those marked full, then recycling, then a new page. The slot's page
// is not marked as used here; until the caller does that, a later allocation may recycle it.
std::optional<AtlasSlot> atlas_allocate(GlyphAtlas& atlas, uint32_t w, uint32_t h) {
  if (w < 1 || w > kAtlasMaxBox || h < 1 || h > kAtlasMaxBox) return std::nullopt;
  // A page is marked full by the first box that fails on it, so a smaller box may still fit there
  // in the second pass.
  for (bool ignore_full : {false, true}) {
    for (uint64_t i = 0; i < atlas_page_count(atlas); ++i) {
      AtlasPage& p = atlas_page(atlas, i);
      if (p.full && !ignore_full) continue;
      if (auto at = shelf_fit(p, w, h)) return covered(atlas, AtlasSlot{i, at->first, at->second}, h);
    }
  }
  std::optional<uint64_t> victim = oldest_page(atlas, [](const AtlasPage& p, uint64_t) { return p.use == PageUse::Idle; });
  // A page used last frame is recycled only once extra pages exist; with page 0 alone, a page is
  // added instead.
  if (!victim && !atlas.extra.empty()) {
    victim = oldest_page(atlas, [](const AtlasPage& p, uint64_t) { return p.use != PageUse::ThisFrame; });
  }
  if (victim) {
    atlas_release_page(atlas, *victim);
    // The result needs no test: a released page starts at (1, 1), where every size admitted above
    // fits.
    auto at = shelf_fit(atlas_page(atlas, *victim), w, h);
    return covered(atlas, AtlasSlot{*victim, at->first, at->second}, h);
  }
  if (atlas.extra.size() >= kAtlasMaxExtraPages) return std::nullopt;
  atlas.generation += 1;
  // The generation rises first, so the new page carries the newest stamp and is the last choice as
  // oldest page.
  AtlasPage p = fresh_page(atlas.generation);
  // The cursor is set as shelf_fit would leave it after placing this box at (1, 1). The push can
  // move the other extra pages, so references to them do not survive it.
  p.x = w + 2;
  p.y = 1;
  p.shelf_height = h;
  atlas.extra.push_back(std::move(p));
  return covered(atlas, AtlasSlot{atlas.extra.size(), 1, 1}, h);
}

std::optional<AtlasPlacement> atlas_write_glyph(GlyphAtlas& atlas, uint32_t w, uint32_t h,
                                                std::span<const uint8_t> mask, int32_t left, int32_t top) {
  if (uint64_t(w) * h > mask.size()) fatal("glyph mask is shorter than its width times its height");
  auto slot = atlas_allocate(atlas, w, h);
  if (!slot) return std::nullopt;
  AtlasPage& p = atlas_page(atlas, slot->page);
  const uint32_t x = slot->x, y = slot->y;
  uint8_t* px = p.pixels.data();
  // The gutter is cleared on all four sides because a recycled page still holds its old pixels.
  std::memset(px + size_t(y - 1) * kAtlasPageSide + (x - 1), 0, w + 2);
  for (uint32_t r = 0; r < h; ++r) {
    uint8_t* row = px + size_t(y + r) * kAtlasPageSide;
    row[x - 1] = 0;
    std::memcpy(row + x, mask.data() + size_t(r) * w, w);
    row[x + w] = 0;
  }
  std::memset(px + size_t(y + h) * kAtlasPageSide + (x - 1), 0, w + 2);
  // The gutter rows are uploaded too: for y = 1 and h = 10 that is rows 0 to 11.
  widen_rows(p.dirty_rows, y - 1, y + h + 1);
  p.content = next_content();
  atlas.glyph_writes += 1;
  p.use = PageUse::ThisFrame;
  p.frame_area = add_saturating(p.frame_area, uint64_t(w) * h);
  return AtlasPlacement{x, y, w, h, left, top, uint16_t(slot->page)};
}

void atlas_clear_box(GlyphAtlas& atlas, uint64_t page, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  AtlasPage& p = atlas_page(atlas, page);
  // The frame around the box needs column x + w and row y + h to exist, hence the test with >= and
  // not >.
  if (x < 1 || y < 1 || x + w >= kAtlasPageSide || y + h >= kAtlasPageSide) fatal("atlas box out of its page");
  cover_rows(p, y + h + 1);
  for (uint32_t r = y - 1; r <= y + h; ++r) std::memset(p.pixels.data() + size_t(r) * kAtlasPageSide + (x - 1), 0, w + 2);
  p.content = next_content();
}

void atlas_mark_used(GlyphAtlas& atlas, uint64_t page, uint32_t w, uint32_t h) {
  AtlasPage& p = atlas_page(atlas, page);
  p.use = PageUse::ThisFrame;
  p.frame_area = add_saturating(p.frame_area, uint64_t(w) * h);
}

void atlas_release_page(GlyphAtlas& atlas, uint64_t page) {
  AtlasPage& p = atlas_page(atlas, page);
  glyph_map_remove_page(atlas.glyph_map, uint16_t(page));
  if (page < atlas.pending_fills.size()) atlas.pending_fills[page].clear();
  // Icon entries without a placement point into no page and stay.
  std::erase_if(atlas.icon_entries, [page](const auto& e) { return e.second && e.second->page == page; });
  atlas.generation += 1;
  atlas.evictions += 1;
  // The pixels stay: each later box clears its own box and gutter as it is written.
  p.dirty_rows.reset();
  // Taking the raised generation makes the emptied page the youngest, so recycling moves on to
  // other pages first.
  p.stamp = atlas.generation;
  p.x = 1;
  p.y = 1;
  p.shelf_height = 0;
  p.frame_area = 0;
  p.use = PageUse::Idle;
  p.full = false;
}

// Shelf positions and placements stay valid; only the upload state changes. With y = 1 and a shelf
// 20 high, the range ends at 22 and so includes the gutter row 21.
void atlas_reset_shelves(GlyphAtlas& atlas) {
  for (uint64_t i = 0; i < atlas_page_count(atlas); ++i) {
    AtlasPage& p = atlas_page(atlas, i);
    if (p.empty()) {
      p.dirty_rows.reset();
    } else {
      p.dirty_rows = RowRange{0, std::min(p.y + p.shelf_height + 1, kAtlasPageSide)};
    }
  }
  const uint32_t rows = uint32_t(atlas.outlines.length / kOutlineRowTexels);
  atlas.outlines.dirty_rows = rows ? std::optional<RowRange>(RowRange{0, rows}) : std::nullopt;
  atlas.resident_layers.clear();
}

void atlas_queue_fill(GlyphAtlas& atlas, uint64_t page, const GlyphKey& key) {
  // The queue list grows only when a fill is queued, so it can be shorter than the page count;
  // code that reads it by page checks its size.
  if (atlas.pending_fills.size() <= page) atlas.pending_fills.resize(page + 1);
  atlas.pending_fills[page].push_back(key);
}

void atlas_begin_frame(GlyphAtlas& atlas, uint32_t pinned_pages) {
  uint64_t area = 0;
  size_t full_pages = 0;
  for (uint64_t i = 0; i < atlas_page_count(atlas); ++i) {
    area += atlas_page(atlas, i).frame_area;
    full_pages += atlas_page(atlas, i).full ? 1 : 0;
  }
  // The shift divides by 2,097,152: 5,000,000 texels give 2, so the budget is 4 pages.
  const uint64_t budget = 2 + std::min<uint64_t>(area >> 21, 6);
  // Page 0 is not in extra, so extra.size() >= budget means the page count is over the budget.
  if (atlas.extra.size() >= budget || full_pages >= budget) {
    const uint64_t first = std::min<uint64_t>(atlas_page_count(atlas), budget);
    std::optional<uint64_t> victim;
    for (uint64_t i = 0; i < first; ++i) {
      const AtlasPage& p = atlas_page(atlas, i);
      if (!p.full || is_pinned(pinned_pages, i)) continue;
      if (!victim || p.stamp < atlas_page(atlas, *victim).stamp) victim = i;
    }
    // At most one full page within the budget is released per call, the oldest that is not pinned,
    // to make room without dropping everything at once.
    if (victim) atlas_release_page(atlas, *victim);
    if (atlas.extra.size() >= budget) {
      for (uint64_t i = budget; i < atlas_page_count(atlas); ++i) {
        if (!is_pinned(pinned_pages, i) && !atlas_page(atlas, i).empty()) atlas_release_page(atlas, i);
      }
      // Pages are removed only from the back, since placements name them by index. A pinned last
      // page therefore keeps the emptied ones before it in place.
      while (atlas.extra.size() >= budget && !is_pinned(pinned_pages, atlas.extra.size()) &&
             atlas.extra.back().empty()) {
        if (atlas.pending_fills.size() > atlas.extra.size()) atlas.pending_fills.resize(atlas.extra.size());
        atlas.extra.pop_back();
      }
    }
  }
  // Ageing comes after the area was summed, because it resets frame_area for the new frame.
  for (uint64_t i = 0; i < atlas_page_count(atlas); ++i) {
    AtlasPage& p = atlas_page(atlas, i);
    p.use = p.use == PageUse::ThisFrame ? PageUse::LastFrame : PageUse::Idle;
    p.frame_area = 0;
  }
  for (uint64_t i = 0; i < atlas_page_count(atlas); ++i) {
    // Marking pinned pages as used this frame keeps atlas_allocate from choosing them as victims.
    if (is_pinned(pinned_pages, i)) atlas_page(atlas, i).use = PageUse::ThisFrame;
  }
}

float atlas_fit_scale(uint32_t w, uint32_t h) {
  const uint32_t side = std::max(w, h);
  if (side <= kAtlasMaxBox) return 1.0f;
  // A mask of 4092 × 100 gives 2042 / 4092, about 0.499, so its long side comes to about 2042,
  // four texels under the limit.
  return float(kAtlasMaxBox - 4) / float(side);
}

}  // namespace zarn
