#pragma once
// The glyph atlas of one window: single-channel pages of 2048 × 2048 texels holding glyph and
// icon coverage masks on shelves, a CPU copy of every page (as many rows as its shelves have
// reached, so a page holding a few glyphs costs a few hundred KiB) with the rows still to upload, the
// per-page queues of glyphs the GPU fills from their outlines, and the caches whose entries
// point into the pages (the glyph map and the icon entries), which leave with their page.
// UI thread only.
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "zarn/src/text/atlas_placement.h"
#include "zarn/src/text/glyph_map.h"
#include "zarn/src/text/outline/store.h"

namespace zarn {

inline constexpr uint32_t kAtlasPageSide = 2048;
inline constexpr uint32_t kAtlasPageBytes = kAtlasPageSide * kAtlasPageSide;
// The largest box: a one-texel gutter on each side inside the page's outer texel ring.
inline constexpr uint32_t kAtlasMaxBox = 2046;
inline constexpr size_t kAtlasMaxExtraPages = 7;

enum class PageUse : uint8_t { Idle = 0, LastFrame = 1, ThisFrame = 2 };

struct AtlasPage {
  std::vector<uint8_t> pixels;  // row-major, stride 2048; rows below the shelves may be absent
  uint64_t stamp = 0;           // atlas generation at creation or last release; smaller is older
  // Renewed by every change to pixels, from one count for every atlas: readers that keep what
  // they read of a page across frames compare it.
  uint64_t content = 0;
  uint32_t x = 1;               // next free column on the current shelf
  uint32_t y = 1;               // top row of the current shelf
  uint32_t shelf_height = 0;
  uint32_t frame_area = 0;      // w × h of placements written or drawn this frame, saturating
  PageUse use = PageUse::Idle;
  bool full = false;            // a box did not fit; a hint for the first pass only
  std::optional<RowRange> dirty_rows;

  bool empty() const { return x <= 1 && y <= 1 && shelf_height == 0; }
};

// An icon's atlas entry: the icon's address and its size key. No placement: nothing to draw.
struct IconEntryKey {
  uintptr_t icon = 0;
  uint32_t size_key = 0;
  bool operator==(const IconEntryKey&) const = default;
};
struct IconEntryKeyHash {
  size_t operator()(const IconEntryKey& k) const {
    return std::hash<uint64_t>()(uint64_t(k.icon) * 0x9e3779b97f4a7c15ull ^ k.size_key);
  }
};
using IconEntryMap = std::unordered_map<IconEntryKey, std::optional<AtlasPlacement>, IconEntryKeyHash>;

struct GlyphAtlas {
  AtlasPage page0;
  std::vector<AtlasPage> extra;  // page i is extra[i - 1]
  std::vector<std::vector<GlyphKey>> pending_fills;  // by page index
  // Layer cache key → frame stamp of its last use (kept by the renderer, read by paint).
  std::unordered_map<uint64_t, uint64_t> resident_layers;
  GlyphMap glyph_map;
  IconEntryMap icon_entries;
  OutlineStore outlines;
  uint64_t evictions = 0;
  uint64_t glyph_writes = 0;
  // Rises on every page release and creation, so readers can tell that atlas content changed.
  uint64_t generation = 0;
};

struct AtlasSlot {
  uint64_t page = 0;
  uint32_t x = 0, y = 0;
};

// Page 0 is allocated (zeroed) here.
GlyphAtlas glyph_atlas_new();

size_t atlas_page_count(const GlyphAtlas& atlas);
// Fatal for an index past the last page.
AtlasPage& atlas_page(GlyphAtlas& atlas, uint64_t page);
const AtlasPage& atlas_page(const GlyphAtlas& atlas, uint64_t page);

// Room for a w × h box; may release a page or create one. None for a box of 0 or more than
// 2046 texels a side, or when every page is in use this frame and no page can be added.
std::optional<AtlasSlot> atlas_allocate(GlyphAtlas& atlas, uint32_t w, uint32_t h);

// Allocates and copies a tightly packed w × h mask with a zero gutter around it.
std::optional<AtlasPlacement> atlas_write_glyph(GlyphAtlas& atlas, uint32_t w, uint32_t h,
                                                std::span<const uint8_t> mask, int32_t left, int32_t top);

// Clears a box and the one-texel frame around it in the CPU copy, without marking rows for
// upload: the GPU fill writes the box in the GPU copy.
void atlas_clear_box(GlyphAtlas& atlas, uint64_t page, uint32_t x, uint32_t y, uint32_t w, uint32_t h);

// Every draw of an existing placement marks its page.
void atlas_mark_used(GlyphAtlas& atlas, uint64_t page, uint32_t w, uint32_t h);

// Empties the page and drops the glyph-map and icon entries and queued fills on it.
void atlas_release_page(GlyphAtlas& atlas, uint64_t page);

// After the GPU page textures were (re)created: every used row of every page, and the whole
// outline store, is to be uploaded again; the resident layer map is emptied.
void atlas_reset_shelves(GlyphAtlas& atlas);

void atlas_queue_fill(GlyphAtlas& atlas, uint64_t page, const GlyphKey& key);

// Frame start: the page budget (two pages plus one per 2,097,152 texels drawn last frame, at
// most eight), release and trimming of pages over it, and page ageing. Pages whose bit
// (min(index, 31)) is set in `pinned_pages` are shown by cached layers: never released.
void atlas_begin_frame(GlyphAtlas& atlas, uint32_t pinned_pages);

// The fraction of its size at which a glyph whose mask is w × h texels must be rasterized to
// fit the atlas: 1 when it fits, else a little below kAtlasMaxBox / max(w, h), leaving room
// for the bearing's rounding at the smaller size.
float atlas_fit_scale(uint32_t w, uint32_t h);

}  // namespace zarn
