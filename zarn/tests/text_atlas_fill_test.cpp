// Taking the glyph atlas's fill queues as jobs, and putting GPU-filled glyphs back in the queue
// when a CPU upload of their rows would overwrite them.
#include <gtest/gtest.h>

#include "zarn/src/text/atlas_fill.h"

namespace zarn::text_atlas_fill_test {
namespace {

GlyphKey key(uint32_t glyph) {
  GlyphKey k;
  k.font_id = 7;
  k.glyph_id = glyph;
  return k;
}

// A glyph whose box is reserved on `page` at row `y`, h rows high, waiting for the GPU.
void reserve(GlyphAtlas& a, uint32_t glyph, uint16_t page, uint32_t y, uint32_t h, bool queue = true) {
  GlyphMapValue v;
  v.kind = GlyphMapKind::FillPending;
  v.placement = AtlasPlacement{10 + glyph, y, 6, h, 0, 0, page};
  v.fill = OutlineFillParams{1.5f, 2.5f, 40 + glyph, 3, 0.25f, 0.5f, 1};
  glyph_map_insert(a.glyph_map, key(glyph), v);
  if (queue) atlas_queue_fill(a, page, key(glyph));
}

GlyphMapKind kind_of(const GlyphAtlas& a, uint32_t glyph) { return glyph_map_find(a.glyph_map, key(glyph))->kind; }

TEST(AtlasFill, TakingTheQueues) {
  GlyphAtlas a = glyph_atlas_new();
  a.extra.resize(2);
  reserve(a, 1, 0, 4, 5);
  atlas_queue_fill(a, 0, key(1));  // queued twice: one item
  reserve(a, 2, 2, 8, 5);
  atlas_queue_fill(a, 1, key(2));  // the glyph lives on page 2 now: not page 1's
  atlas_queue_fill(a, 1, key(99));  // gone
  const std::vector<FillJob> jobs = take_pending_atlas_fills(a, FillTake::Gpu);
  ASSERT_EQ(jobs.size(), 3u);
  ASSERT_EQ(jobs[0].items.size(), 1u);
  EXPECT_EQ(jobs[0].items[0], (FillItem{11, 4, 6, 5, 1.5f, 2.5f, 41, 3, 0.25f, 0.5f, 1}));
  EXPECT_TRUE(jobs[1].items.empty());
  EXPECT_EQ(jobs[2].page, 2u);
  EXPECT_EQ(jobs[2].items.size(), 1u);
  EXPECT_EQ(kind_of(a, 1), GlyphMapKind::FillDone);
  EXPECT_EQ(kind_of(a, 2), GlyphMapKind::FillDone);
  EXPECT_TRUE(a.pending_fills.empty());
}

TEST(AtlasFill, WhatTheTakeDoesToTheGlyphs) {
  struct Case {
    FillTake take;
    GlyphMapKind after;
  } cases[] = {{FillTake::Gpu, GlyphMapKind::FillDone},
               {FillTake::Peek, GlyphMapKind::FillPending},
               {FillTake::Cpu, GlyphMapKind::CpuMask}};
  for (const Case& c : cases) {
    GlyphAtlas a = glyph_atlas_new();
    reserve(a, 1, 0, 4, 5);
    EXPECT_EQ(take_pending_atlas_fills(a, c.take)[0].items.size(), 1u);
    EXPECT_EQ(kind_of(a, 1), c.after) << int(c.take);
    EXPECT_EQ(glyph_map_find(a.glyph_map, key(1))->placement.y, 4u);
  }
}

// Queues of pages that have no GPU texture to fill are not taken: their glyphs stay pending
// and queued instead of being marked filled by a pass that never runs.
TEST(AtlasFill, QueuesPastTheLastPageStayQueued) {
  GlyphAtlas a = glyph_atlas_new();
  a.extra.resize(3);
  reserve(a, 1, 0, 4, 5);
  reserve(a, 2, 3, 4, 5);
  const std::vector<FillJob> jobs = take_pending_atlas_fills(a, FillTake::Gpu, 1);
  ASSERT_EQ(jobs.size(), 2u);  // pages 0 and 1
  EXPECT_EQ(kind_of(a, 1), GlyphMapKind::FillDone);
  EXPECT_EQ(kind_of(a, 2), GlyphMapKind::FillPending);
  ASSERT_EQ(a.pending_fills.size(), 4u);
  EXPECT_EQ(a.pending_fills[3], std::vector<GlyphKey>{key(2)});
  // Once the page can be filled, its glyph is.
  const std::vector<FillJob> later = take_pending_atlas_fills(a, FillTake::Gpu, 3);
  ASSERT_EQ(later.size(), 4u);
  EXPECT_EQ(later[3].items.size(), 1u);
  EXPECT_EQ(kind_of(a, 2), GlyphMapKind::FillDone);
}

TEST(AtlasFill, AnUploadRequeuesTheFilledGlyphsOnItsRows) {
  GlyphAtlas a = glyph_atlas_new();
  a.extra.resize(1);
  struct Glyph {
    uint32_t id, y, h;
    bool requeued;
  } glyphs[] = {
      {1, 20, 5, true},   // rows 20..25 meet 10..20
      {2, 4, 6, true},    // rows 4..10
      {3, 21, 5, false},  // below
      {4, 12, 2, false},  // on the other page
  };
  for (const Glyph& g : glyphs) reserve(a, g.id, g.id == 4 ? 0 : 1, g.y, g.h, false);
  for (const Glyph& g : glyphs) glyph_map_find(a.glyph_map, key(g.id))->kind = GlyphMapKind::FillDone;
  reserve(a, 5, 1, 12, 2, false);  // still pending: its fill is coming anyway
  requeue_uploaded_fills(a, 1, 10, 20);
  for (const Glyph& g : glyphs)
    EXPECT_EQ(kind_of(a, g.id), g.requeued ? GlyphMapKind::FillPending : GlyphMapKind::FillDone) << g.id;
  ASSERT_EQ(a.pending_fills.size(), 2u);
  EXPECT_EQ(a.pending_fills[1].size(), 2u);
  EXPECT_TRUE(a.pending_fills[0].empty());
}

}  // namespace
}  // namespace zarn::text_atlas_fill_test
