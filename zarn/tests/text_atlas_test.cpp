#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "zarn/src/text/atlas.h"

namespace zarn::text_atlas_test {
namespace {

std::vector<uint8_t> solid(uint32_t w, uint32_t h, uint8_t v = 200) { return std::vector<uint8_t>(size_t(w) * h, v); }

AtlasPlacement write(GlyphAtlas& a, uint32_t w, uint32_t h) {
  auto m = solid(w, h);
  auto p = atlas_write_glyph(a, w, h, m, 0, 0);
  EXPECT_TRUE(p);
  return p.value_or(AtlasPlacement{});
}

// Leaves the page's last shelf at its bottom: no box wider than 47 or taller than 6 fits.
void fill_page(GlyphAtlas& a, uint64_t page) {
  AtlasPage& p = atlas_page(a, page);
  p.x = 2000;
  p.y = 2000;
  p.shelf_height = 40;
  p.full = true;
}

// A new extra page holding one page-sized box; the pages before it are left full and drawn
// this frame, so that none of them takes the box or is released for it.
uint64_t add_page(GlyphAtlas& a) {
  for (uint64_t i = 0; i < atlas_page_count(a); ++i) {
    if (!atlas_page(a, i).full) fill_page(a, i);
    atlas_page(a, i).use = PageUse::ThisFrame;
  }
  auto s = atlas_allocate(a, kAtlasMaxBox, kAtlasMaxBox);
  EXPECT_TRUE(s && s->page == a.extra.size());
  return a.extra.size();
}

uint8_t px(const GlyphAtlas& a, uint64_t page, uint32_t x, uint32_t y) {
  return atlas_page(a, page).pixels[size_t(y) * kAtlasPageSide + x];
}

TEST(GlyphAtlas, ShelfPacking) {
  struct Box {
    uint32_t w, h;
    uint32_t x, y;  // where it must land on page 0
  };
  // One shelf, then a box too wide for the rest of it opens the next shelf below the tallest.
  const Box boxes[] = {{10, 12, 1, 1}, {20, 5, 12, 1}, {2020, 7, 1, 14}, {25, 3, 2022, 14}, {1, 1, 1, 22}};
  GlyphAtlas a = glyph_atlas_new();
  for (const Box& b : boxes) {
    AtlasPlacement p = write(a, b.w, b.h);
    EXPECT_EQ(p.page, 0);
    EXPECT_EQ(p.x, b.x) << b.w << "x" << b.h;
    EXPECT_EQ(p.y, b.y) << b.w << "x" << b.h;
  }
  EXPECT_EQ(a.glyph_writes, 5u);
}

// A page holding a few glyphs keeps a few rows in memory; rows are added, zeroed, as shelves
// reach them, and every row a later upload names is there.
TEST(GlyphAtlas, TheCpuCopyCoversTheRowsItsShelvesReached) {
  GlyphAtlas a = glyph_atlas_new();
  const AtlasPlacement small = write(a, 10, 12);
  EXPECT_LE(a.page0.pixels.size(), size_t(kAtlasPageBytes) / 16);
  EXPECT_EQ(px(a, 0, small.x, small.y), 200);
  // Wide boxes open a shelf each, down the page.
  uint32_t bottom = 0;
  for (uint32_t h : {300u, 500u, 700u}) {
    const AtlasPlacement p = write(a, 2000, h);
    EXPECT_EQ(p.page, 0);
    bottom = p.y + h;
    EXPECT_GE(a.page0.pixels.size(), size_t(bottom + 1) * kAtlasPageSide) << h;
    EXPECT_EQ(px(a, 0, p.x + 1999, p.y + h - 1), 200) << h;
    EXPECT_EQ(px(a, 0, p.x, bottom), 0) << h;
  }
  atlas_reset_shelves(a);
  ASSERT_TRUE(a.page0.dirty_rows);
  EXPECT_LE(size_t(a.page0.dirty_rows->to) * kAtlasPageSide, a.page0.pixels.size());
  EXPECT_LE(a.page0.pixels.size(), size_t(kAtlasPageBytes));
}

TEST(GlyphAtlas, SizeLimits) {
  GlyphAtlas a = glyph_atlas_new();
  EXPECT_FALSE(atlas_allocate(a, 0, 5));
  EXPECT_FALSE(atlas_allocate(a, 5, 0));
  EXPECT_FALSE(atlas_allocate(a, 2047, 5));
  EXPECT_FALSE(atlas_allocate(a, 5, 2047));
  // 2046 wide only fits at x = 1: after one small box it opens a new shelf.
  AtlasPlacement small = write(a, 3, 3);
  AtlasPlacement wide = write(a, 2046, 4);
  EXPECT_EQ(small.x, 1u);
  EXPECT_EQ(wide.x, 1u);
  EXPECT_EQ(wide.y, 5u);
  EXPECT_EQ(atlas_fit_scale(2046, 2046), 1.0f);
  EXPECT_LT(atlas_fit_scale(4100, 10) * 4100, 2046.0f);
  EXPECT_GT(atlas_fit_scale(4100, 10) * 4100, 2030.0f);
}

TEST(GlyphAtlas, ShelfOpenedForABoxThatFailsStaysOpen) {
  GlyphAtlas a = glyph_atlas_new();
  AtlasPage& p = a.page0;
  p.x = 2000;
  p.y = 1500;
  p.shelf_height = 400;
  p.use = PageUse::ThisFrame;
  // 100 wide does not fit the shelf: a new shelf at 1500 + 400 + 1 = 1901, where 200 rows do not fit.
  auto s = atlas_allocate(a, 100, 200);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->page, 1u);  // went to a new page
  EXPECT_EQ(p.y, 1901u);
  EXPECT_EQ(p.x, 1u);
  EXPECT_TRUE(p.full);
  // The second pass still gives a full page a box that fits.
  auto small = atlas_allocate(a, 100, 100);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->page, 1u);  // page 1 is not full, so the first pass takes it
  a.extra[0].full = true;
  auto again = atlas_allocate(a, 100, 100);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->page, 0u);
  EXPECT_EQ(again->x, 1u);
  EXPECT_EQ(again->y, 1901u);
}

TEST(GlyphAtlas, GutterIsClearedOverOldPixels) {
  GlyphAtlas a = glyph_atlas_new();
  std::fill(a.page0.pixels.begin(), a.page0.pixels.end(), 77);
  AtlasPlacement p = write(a, 4, 3);
  EXPECT_EQ(p.x, 1u);
  EXPECT_EQ(p.y, 1u);
  for (uint32_t x = 0; x <= 5; ++x) {
    EXPECT_EQ(px(a, 0, x, 0), 0) << x;
    EXPECT_EQ(px(a, 0, x, 4), 0) << x;
  }
  for (uint32_t y = 1; y <= 3; ++y) {
    EXPECT_EQ(px(a, 0, 0, y), 0);
    EXPECT_EQ(px(a, 0, 5, y), 0);
    EXPECT_EQ(px(a, 0, 1, y), 200);
    EXPECT_EQ(px(a, 0, 6, y), 77);  // beyond the gutter nothing is touched
  }
  ASSERT_TRUE(a.page0.dirty_rows);
  EXPECT_EQ(*a.page0.dirty_rows, (RowRange{0, 5}));
  write(a, 2, 9);
  EXPECT_EQ(*a.page0.dirty_rows, (RowRange{0, 11}));
  EXPECT_EQ(a.page0.use, PageUse::ThisFrame);
  EXPECT_EQ(a.page0.frame_area, 4u * 3 + 2 * 9);
}

TEST(GlyphAtlas, FullPageUsedLastFrameGetsASecondPage) {
  GlyphAtlas a = glyph_atlas_new();
  fill_page(a, 0);
  atlas_mark_used(a, 0, 1, 1);
  atlas_begin_frame(a, 0);  // page 0 now LastFrame
  ASSERT_EQ(a.page0.use, PageUse::LastFrame);
  auto s = atlas_allocate(a, kAtlasMaxBox, 1000);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->page, 1u);
  EXPECT_EQ(s->x, 1u);
  EXPECT_EQ(s->y, 1u);
  EXPECT_EQ(a.extra[0].x, kAtlasMaxBox + 2);
  EXPECT_EQ(a.extra[0].stamp, a.generation);
}

TEST(GlyphAtlas, PageIdleForTwoFramesIsReleasedAndReused) {
  GlyphAtlas a = glyph_atlas_new();
  AtlasPlacement old = write(a, 5, 5);
  GlyphKey k{.glyph_id = 7};
  glyph_map_insert(a.glyph_map, k, GlyphMapValue{GlyphMapKind::CpuMask, {}, old, 0, 1.0f});
  GlyphKey empty{.glyph_id = 8};
  glyph_map_insert(a.glyph_map, empty, GlyphMapValue{});
  a.icon_entries[IconEntryKey{1, 16}] = old;
  a.icon_entries[IconEntryKey{2, 16}] = std::nullopt;
  atlas_queue_fill(a, 0, k);
  fill_page(a, 0);
  atlas_begin_frame(a, 0);
  atlas_begin_frame(a, 0);
  ASSERT_EQ(a.page0.use, PageUse::Idle);
  const uint64_t gen = a.generation;
  auto s = atlas_allocate(a, 100, 100);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->page, 0u);
  EXPECT_EQ(s->x, 1u);
  EXPECT_EQ(s->y, 1u);
  EXPECT_TRUE(a.extra.empty());
  EXPECT_EQ(a.evictions, 1u);
  EXPECT_EQ(a.generation, gen + 1);
  EXPECT_EQ(glyph_map_find(a.glyph_map, k), nullptr);
  EXPECT_NE(glyph_map_find(a.glyph_map, empty), nullptr);
  EXPECT_EQ(a.icon_entries.count(IconEntryKey{1, 16}), 0u);
  EXPECT_EQ(a.icon_entries.count(IconEntryKey{2, 16}), 1u);
  EXPECT_TRUE(a.pending_fills[0].empty());
}

TEST(GlyphAtlas, NoRoomWhenEightPagesAreInUseThisFrame) {
  GlyphAtlas a = glyph_atlas_new();
  fill_page(a, 0);
  for (int i = 0; i < 7; ++i) fill_page(a, add_page(a));
  for (uint64_t i = 0; i < atlas_page_count(a); ++i) atlas_mark_used(a, i, 1, 1);
  EXPECT_EQ(a.extra.size(), kAtlasMaxExtraPages);
  EXPECT_FALSE(atlas_allocate(a, 100, 100));
  auto m = solid(100, 100);
  EXPECT_FALSE(atlas_write_glyph(a, 100, 100, m, 0, 0));
  // A page not drawn this frame may go even though it was drawn last frame.
  a.extra[3].use = PageUse::LastFrame;
  auto s = atlas_allocate(a, 100, 100);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->page, 4u);
  EXPECT_EQ(s->x, 1u);
}

TEST(GlyphAtlas, ReleaseChoosesTheOldestPageTiesToTheLowerIndex) {
  GlyphAtlas a = glyph_atlas_new();
  add_page(a);
  add_page(a);
  for (uint64_t page = 0; page < 3; ++page) fill_page(a, page);
  a.page0.stamp = 5;
  a.extra[0].stamp = 2;
  a.extra[1].stamp = 2;
  for (uint64_t page = 0; page < 3; ++page) atlas_page(a, page).use = PageUse::LastFrame;
  auto s = atlas_allocate(a, 100, 100);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->page, 1u);
  // An idle page goes before an older one that was drawn last frame.
  for (uint64_t page = 0; page < 3; ++page) {
    fill_page(a, page);
    atlas_page(a, page).use = PageUse::LastFrame;
  }
  a.page0.use = PageUse::Idle;
  auto t = atlas_allocate(a, 100, 100);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->page, 0u);
}

TEST(GlyphAtlas, BeginFrameKeepsThePageBudget) {
  struct Case {
    const char* name;
    size_t extra;   // extra pages, each holding one page-sized box
    uint32_t area;  // frame area drawn on page 0 in the frame that ends
    uint32_t pinned;
    bool all_full;
    size_t extra_after;
    std::vector<uint64_t> released;  // surviving pages that were released
  };
  const Case cases[] = {
      {"under budget", 1, 0, 0, false, 1, {}},
      {"as many full pages as the budget: the oldest goes", 1, 0, 0, true, 1, {0}},
      {"extra pages at the budget: oldest full one released, the last emptied and dropped", 2, 0, 0, false, 1, {0}},
      {"the budget grows with the area drawn", 3, 4194304, 0, false, 3, {}},
      {"a pinned last page is neither released nor dropped", 3, 0, 0b1000, false, 3, {0, 2}},
      {"a pinned page 0 is spared; the next full page goes", 2, 0, 0b1, false, 1, {1}},
  };
  for (const Case& c : cases) {
    GlyphAtlas a = glyph_atlas_new();
    write(a, 10, 10);
    for (size_t i = 0; i < c.extra; ++i) add_page(a);
    a.page0.frame_area = c.area;
    if (c.all_full) {
      for (uint64_t i = 0; i < atlas_page_count(a); ++i) atlas_page(a, i).full = true;
    }
    std::vector<uint64_t> stamps;
    for (uint64_t i = 0; i < atlas_page_count(a); ++i) stamps.push_back(atlas_page(a, i).stamp);
    const uint64_t evictions = a.evictions;
    atlas_begin_frame(a, c.pinned);
    EXPECT_EQ(a.extra.size(), c.extra_after) << c.name;
    std::vector<uint64_t> released;
    for (uint64_t i = 0; i < atlas_page_count(a); ++i) {
      if (atlas_page(a, i).stamp != stamps[i]) released.push_back(i);
    }
    EXPECT_EQ(released, c.released) << c.name;
    EXPECT_GE(a.evictions - evictions, released.size()) << c.name;
    for (uint64_t i = 0; i < atlas_page_count(a); ++i) {
      if ((c.pinned >> i) & 1) {
        EXPECT_FALSE(atlas_page(a, i).empty()) << c.name;
        EXPECT_EQ(atlas_page(a, i).use, PageUse::ThisFrame) << c.name;
      }
    }
  }
}

TEST(GlyphAtlas, PageUseAges) {
  GlyphAtlas a = glyph_atlas_new();
  atlas_mark_used(a, 0, 3, 3);
  EXPECT_EQ(a.page0.frame_area, 9u);
  atlas_begin_frame(a, 0);
  EXPECT_EQ(a.page0.use, PageUse::LastFrame);
  EXPECT_EQ(a.page0.frame_area, 0u);
  atlas_begin_frame(a, 0);
  EXPECT_EQ(a.page0.use, PageUse::Idle);
  atlas_begin_frame(a, 1);
  EXPECT_EQ(a.page0.use, PageUse::ThisFrame);
  a.page0.frame_area = 0xfffffff0u;
  atlas_mark_used(a, 0, 100, 100);
  EXPECT_EQ(a.page0.frame_area, 0xffffffffu);
}

TEST(GlyphAtlas, ResetShelvesMarksUsedRowsAndTheOutlineStore) {
  GlyphAtlas a = glyph_atlas_new();
  ASSERT_TRUE(atlas_allocate(a, 10, 10));
  add_page(a);
  add_page(a);
  atlas_release_page(a, 2);
  a.extra[0].y = 1;  // one shelf that ends at row 2047
  a.extra[0].shelf_height = 2046;  // empty again
  std::vector<Texel> rec(1500);
  ASSERT_TRUE(outline_store_append(a.outlines, rec, false));
  a.outlines.dirty_rows.reset();
  a.resident_layers[9] = 1;
  atlas_reset_shelves(a);
  EXPECT_EQ(a.page0.dirty_rows, (RowRange{0, 2042}));  // the failed fit opened a shelf at 2041
  EXPECT_EQ(a.extra[0].dirty_rows, (RowRange{0, 2048}));
  EXPECT_EQ(a.extra[1].dirty_rows, std::nullopt);
  EXPECT_EQ(a.outlines.dirty_rows, (RowRange{0, 2}));
  EXPECT_TRUE(a.resident_layers.empty());
}

TEST(GlyphAtlas, QueueFillGrowsTheListOfLists) {
  GlyphAtlas a = glyph_atlas_new();
  atlas_queue_fill(a, 3, GlyphKey{.glyph_id = 1});
  ASSERT_EQ(a.pending_fills.size(), 4u);
  EXPECT_EQ(a.pending_fills[3].size(), 1u);
  EXPECT_TRUE(a.pending_fills[0].empty());
}

TEST(GlyphAtlas, ClearBoxClearsTheFrameWithoutDirtyingRows) {
  GlyphAtlas a = glyph_atlas_new();
  std::fill(a.page0.pixels.begin(), a.page0.pixels.end(), 9);
  atlas_clear_box(a, 0, 1, 1, 3, 2);
  for (uint32_t y = 0; y <= 3; ++y) {
    for (uint32_t x = 0; x <= 4; ++x) EXPECT_EQ(px(a, 0, x, y), 0);
    EXPECT_EQ(px(a, 0, 5, y), 9);
  }
  EXPECT_EQ(px(a, 0, 0, 4), 9);
  EXPECT_FALSE(a.page0.dirty_rows);
}

TEST(GlyphAtlas, EveryChangeToAPagesTexelsRenewsItsContentStamp) {
  // Stamps come from one count for every atlas: a new atlas never repeats an old one's.
  GlyphAtlas a = glyph_atlas_new();
  std::vector<uint64_t> seen = {a.page0.content};
  const std::vector<uint8_t> m(6, 50);
  ASSERT_TRUE(atlas_write_glyph(a, 3, 2, m, 0, 0));
  seen.push_back(a.page0.content);
  atlas_clear_box(a, 0, 1, 1, 3, 2);
  seen.push_back(a.page0.content);
  const uint64_t before = a.page0.content;
  atlas_mark_used(a, 0, 3, 2);
  EXPECT_EQ(a.page0.content, before) << "a draw changes no texel";
  GlyphAtlas b = glyph_atlas_new();
  seen.push_back(b.page0.content);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(GlyphAtlasDeath, ShortMaskAndBadPageAreFatal) {
  GlyphAtlas a = glyph_atlas_new();
  std::vector<uint8_t> m(5);
  EXPECT_DEATH(atlas_write_glyph(a, 3, 2, m, 0, 0), "glyph mask is shorter");
  EXPECT_DEATH(atlas_mark_used(a, 1, 1, 1), "atlas page index out of range");
}

}  // namespace
}  // namespace zarn::text_atlas_test
