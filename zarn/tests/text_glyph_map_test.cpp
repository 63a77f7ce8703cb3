/*
 * Checks the stores beneath glyph drawing: the map from glyph keys to atlas placements, the cache
 * of colour pictures, and the texel store for outlines. Small helpers build keys, values, picture
 * handles and outline records that differ only in what a test is about. The picture cache depends
 * on call order, since a lookup marks an entry as used and a trim clears the marks and may remove
 * unmarked entries. The outline store only grows between resets, and its snapshots must stay
 * readable on another thread meanwhile.
 */
#include <gtest/gtest.h>

#include <thread>

#include "zarn/src/text/glyph_map.h"
#include "zarn/src/text/outline/store.h"

namespace zarn::text_glyph_map_test {
namespace {

// Font and size are fixed, so two keys differ only by the arguments given here.
GlyphKey key(uint32_t glyph, uint8_t x_phase = 0, uint8_t mode = 0) {
  return GlyphKey{.font_id = 3, .glyph_id = glyph, .size_bits = 0x41800000, .x_phase = x_phase,
                  .render_mode_code = mode};
}

GlyphMapValue mask_on(uint16_t page) {
  GlyphMapValue v;
  v.kind = GlyphMapKind::CpuMask;
  v.placement = AtlasPlacement{1, 1, 4, 4, 0, 3, page};
  return v;
}

TEST(GlyphMap, PhasesAndModesAreSeparateEntries) {
  GlyphMap m;
  EXPECT_FALSE(glyph_map_insert(m, key(5, 15), mask_on(0)));
  EXPECT_FALSE(glyph_map_insert(m, key(5, 30), mask_on(0)));
  EXPECT_FALSE(glyph_map_insert(m, key(5, 30, 64), mask_on(0)));
  EXPECT_EQ(m.size(), 3u);
  // Inserting under a key that exists replaces the value and hands back the old one; a new key
  // returns nothing.
  auto previous = glyph_map_insert(m, key(5, 30), mask_on(1));
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->placement.page, 0);
  EXPECT_EQ(glyph_map_find(m, key(5, 30))->placement.page, 1);
  EXPECT_EQ(glyph_map_find(m, key(6, 30)), nullptr);
}

TEST(GlyphMap, PageAndFillRemoval) {
  GlyphMap m;
  glyph_map_insert(m, key(1), mask_on(0));
  glyph_map_insert(m, key(2), mask_on(1));
  glyph_map_insert(m, key(3), GlyphMapValue{});  // Empty
  GlyphMapValue big;
  big.kind = GlyphMapKind::Oversize;
  glyph_map_insert(m, key(4), big);
  GlyphMapValue pending = mask_on(0);
  pending.kind = GlyphMapKind::FillPending;
  glyph_map_insert(m, key(5), pending);
  GlyphMapValue done = mask_on(1);
  done.kind = GlyphMapKind::FillDone;
  glyph_map_insert(m, key(6), done);

  // Goes by page, whatever the kind: the mask 1 and the pending fill 5 are on page 0. Keys 3 and 4
  // have no place on a page and stay.
  glyph_map_remove_page(m, 0);
  EXPECT_EQ(glyph_map_find(m, key(1)), nullptr);
  EXPECT_EQ(glyph_map_find(m, key(5)), nullptr);
  for (uint32_t g : {2u, 3u, 4u, 6u}) EXPECT_NE(glyph_map_find(m, key(g)), nullptr) << g;
  // Goes by kind: the finished fill 6 leaves although the mask 2 on the same page 1 stays.
  glyph_map_remove_fills(m);
  EXPECT_EQ(glyph_map_find(m, key(6)), nullptr);
  for (uint32_t g : {2u, 3u, 4u}) EXPECT_NE(glyph_map_find(m, key(g)), nullptr) << g;
}

// The cache only holds picture handles: a distinct handle per id, told apart by its address.
std::shared_ptr<const Pixels> pic(int id) {
  // Static slots give an id the same address on every call, for ids 0 to 127.
  static int slots[128];
  // The handle owns an int but points at the slot, so it counts references as usual while its
  // address is only good for comparing. It must never be read as Pixels.
  return std::shared_ptr<const Pixels>(std::make_shared<int>(id), reinterpret_cast<const Pixels*>(&slots[id]));
}
const Pixels* pic_address(int id) { return pic(id).get(); }

TEST(ColorImageCache, SubPixelPositionsShareOneImage) {
  ColorImageCache c;
  GlyphKey k = key(9, 15, 64);
  k.darkening_bits = 0x3e800000;
  k.synthetic_bold = 1;
  EXPECT_EQ(color_image_lookup(c, k), nullptr);
  // Four bytes a pixel: 20 × 10 × 4 = 800. Phase, mode, darkening and bold are set on this key but
  // not on the one looked up below, which still has to hit.
  const ColorImageEntry& e = color_image_insert(c, k, pic(1), 20, 10, 0, 16);
  EXPECT_EQ(e.image_index, 1u);
  EXPECT_EQ(c.byte_total, 800u);
  const ColorImageEntry* hit = color_image_lookup(c, key(9, 45));
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->image_index, 1u);
  EXPECT_EQ(hit->top, 16);
  EXPECT_EQ(color_image_lookup(c, key(10)), nullptr);
}

TEST(ColorImageCache, TrimOnlyPastTheBudget) {
  // 1024 × 1024 × 4 = 4 MiB a picture: four make exactly the budget.
  struct Case {
    int images;
    uint32_t extra_side;  // one more small picture, 0 = none
    size_t survivors;
  };
  // The first case sits exactly at the budget and keeps even the pictures not drawn. The second is
  // 4 bytes over, so everything unused goes, leaving two.
  const Case cases[] = {{4, 0, 4}, {4, 1, 2}};
  for (const Case& cs : cases) {
    ColorImageCache c;
    for (int i = 0; i < cs.images; ++i) color_image_insert(c, key(100 + i), pic(i + 1), 1024, 1024, 0, 0);
    if (cs.extra_side) color_image_insert(c, key(200), pic(99), cs.extra_side, cs.extra_side, 0, 0);
    // Even over the budget nothing is removed here, because every picture was marked by its
    // insertion; the trim only clears the marks.
    color_image_trim(c);  // the frame that drew them all ends
    for (auto& [k, e] : c.entries) EXPECT_EQ(e.used, 0);
    // Next frame only two of the big ones and nothing else are drawn.
    ASSERT_TRUE(color_image_lookup(c, key(101)));
    // These lookups are what marks the two entries as used for the trim that follows.
    ASSERT_TRUE(color_image_lookup(c, key(103)));
    color_image_trim(c);
    EXPECT_EQ(c.entries.size(), cs.survivors);
    EXPECT_EQ(c.images.size(), cs.survivors);
    if (cs.survivors == 2) {
      EXPECT_EQ(c.byte_total, 2u * 4194304);
      // Renumbered in their old order, each index naming its own picture.
      auto* a = color_image_lookup(c, key(101));
      auto* b = color_image_lookup(c, key(103));
      ASSERT_TRUE(a && b);
      EXPECT_EQ(a->image_index, 1u);
      EXPECT_EQ(b->image_index, 2u);
      // Key 101 was stored with picture 2 and key 103 with picture 4. Indices count from 1, so
      // index 1 is images[0].
      EXPECT_EQ(c.images[0].get(), pic_address(2));
      EXPECT_EQ(c.images[1].get(), pic_address(4));
    }
  }
}

// Builds a head, then one entry per band, then the pieces. Indices count from the record's own
// start: with 2 bands the head says 1 and the entries say 3 and 5. The length must be greater than
// the number of bands.
std::vector<Texel> record(uint32_t bands, size_t length) {
  std::vector<Texel> t(length);
  t[0] = Texel{1, bands, 0, 0};
  for (uint32_t b = 1; b <= bands; ++b) t[b].x = 1 + bands + 2 * (b - 1);
  return t;
}

// Appending with true adds the record's base to the indices in its head and band entries: at base
// 1 they become 2, 4 and 6.
TEST(OutlineStore, AppendRelocatesGrowsAndMarksRows) {
  OutlineStore s;
  auto first = outline_store_append(s, record(2, 1022), true);  // texels 1..1022
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, 1u);
  EXPECT_EQ(s.length, 1024u);
  EXPECT_EQ(outline_store_texel(s, 1).x, 2u);  // head → band entries at 2
  EXPECT_EQ(outline_store_texel(s, 2).x, 4u);
  EXPECT_EQ(outline_store_texel(s, 3).x, 6u);
  EXPECT_EQ(outline_store_texel(s, 4).x, 0u);  // pieces are not indices
  EXPECT_EQ(s.dirty_rows, (RowRange{0, 1}));
  // Cleared so that the next check sees only the rows touched by the second append.
  s.dirty_rows.reset();
  // Three texels at used = 1023 cross into a second row.
  auto hint = outline_store_append(s, std::vector<Texel>(3, Texel{7, 7, 7, 7}), false);
  ASSERT_TRUE(hint);
  EXPECT_EQ(*hint, 1023u);
  EXPECT_EQ(s.length, 2048u);
  EXPECT_EQ(s.dirty_rows, (RowRange{0, 2}));
  EXPECT_EQ(outline_store_texel(s, 1023).x, 7u);  // no relocation
  EXPECT_EQ(outline_store_texel(s, 1026), Texel{});
  // The three texels take 1023, 1024 and 1025, so the last one is at column 1 of row 1.
  EXPECT_EQ(outline_store_row(s, 1)[1], (Texel{7, 7, 7, 7}));
}

TEST(OutlineStore, LimitIsInclusive) {
  OutlineStore s;
  // Texel 0 is taken from the start, so this append leaves exactly one free texel.
  std::vector<Texel> big(kOutlineStoreLimit - 2);
  ASSERT_TRUE(outline_store_append(s, big, false));
  EXPECT_EQ(s.used, kOutlineStoreLimit - 1);
  // A record that does not fit is refused whole: used stays where it was and only the full flag
  // changes.
  EXPECT_FALSE(outline_store_append(s, std::vector<Texel>(2), false));
  EXPECT_TRUE(s.full);
  EXPECT_EQ(s.used, kOutlineStoreLimit - 1);
  s.full = false;
  auto last = outline_store_append(s, std::vector<Texel>(1, Texel{5, 0, 0, 0}), false);
  ASSERT_TRUE(last);  // ends exactly at the limit
  EXPECT_EQ(*last, kOutlineStoreLimit - 1);
  EXPECT_FALSE(s.full);
  EXPECT_EQ(s.length, kOutlineStoreLimit);
  EXPECT_FALSE(outline_store_append(s, std::vector<Texel>(1), false));
  EXPECT_TRUE(s.full);
}

TEST(OutlineStore, SnapshotsKeepTheirTexelsAcrossAppendsAndResets) {
  OutlineStore s;
  ASSERT_TRUE(outline_store_append(s, std::vector<Texel>(10, Texel{1, 1, 1, 1}), false));
  // Gives the reset an index entry to clear.
  s.index[OutlineIndexKey{.glyph_id = 1}] = std::nullopt;
  OutlineSnapshot snap = outline_store_snapshot(s);
  EXPECT_EQ(snap.used, 11u);
  EXPECT_EQ(snap.texel(0), Texel{});
  EXPECT_EQ(snap.texel(10), (Texel{1, 1, 1, 1}));
  EXPECT_EQ(snap.texel(11), Texel{});  // past its end: zeros, even after later appends
  EXPECT_EQ(snap.texel(1u << 30), Texel{});

  // A painting thread reads the snapshot while the UI thread appends and resets.
  std::thread reader([&] {
    for (int round = 0; round < 2000; ++round) {
      for (uint64_t i = 1; i <= 10; ++i) ASSERT_EQ(snap.texel(i).x, 1u);
    }
  });
  // 11 + 50 × 100 = 5011 texels need five rows of 1024, which is the 5120 checked at the end.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(outline_store_append(s, std::vector<Texel>(100, Texel{2, 2, 2, 2}), false));
  outline_store_reset(s);
  EXPECT_EQ(s.used, 1u);
  EXPECT_TRUE(s.index.empty());
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(outline_store_append(s, std::vector<Texel>(100, Texel{3, 3, 3, 3}), false));
  // The reader uses snap by reference, so it is joined before the test goes on and before snap is
  // destroyed.
  reader.join();
  EXPECT_EQ(snap.texel(5).x, 1u);
  EXPECT_EQ(outline_store_texel(s, 5).x, 3u);
  EXPECT_EQ(s.length, 5120u);  // the reset keeps the length
}

}  // namespace
}  // namespace zarn::text_glyph_map_test
