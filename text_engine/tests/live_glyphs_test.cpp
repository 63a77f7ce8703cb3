/*
 * Lays out short texts and checks the glyph table made from them: an entry per grapheme, then a
 * sentinel that closes the table. The first test goes through the cache, where a table is reused
 * only if key and text both match; the second builds a table directly from a shared layout.
 */
#include <gtest/gtest.h>

#include "text_engine/src/line/live_glyphs.h"
#include "text_engine/tests/line_fixture.h"

namespace text_engine::live_glyphs_test {
namespace {

using namespace text_engine::testing;

TEST(LiveText, TableByGrapheme) {
  LineEngine e;
  LiveTextCache cache;
  cache.frame = 3;
  const std::string text = "12:45";
  int layouts = 0;
  auto lay_out = [&] {
    ++layouts;
    return e.layout(text);
  };
  const uint64_t key = live_text_key(77, 1234);
  auto t = live_text_glyph_table(cache, key, text, lay_out);
  ASSERT_EQ(t->glyphs.size(), 5u);
  ASSERT_EQ(t->entries.size(), 6u) << "five graphemes and the sentinel";
  EXPECT_EQ(cache.entries.at(key).cost, 2368u);
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(t->entries[i].key, i);
    EXPECT_EQ(t->entries[i].start, i);
    // Positions lie on a grid of 1/64, so multiplying by 64 must leave a whole number.
    EXPECT_EQ(t->entries[i].x * 64, std::round(t->entries[i].x * 64));
  }
  EXPECT_EQ(t->entries[0].x, 0.0f);
  EXPECT_LT(t->entries[1].x, t->entries[2].x);
  EXPECT_EQ(t->entries[5].key, 5u);
  EXPECT_EQ(t->entries[5].start, 5u);
  EXPECT_EQ(t->entries[5].x, live_text_sentinel_x(t->layout->width));

  cache.frame = 4;
  auto again = live_text_glyph_table(cache, key, text, lay_out);
  EXPECT_EQ(again.get(), t.get()) << "a cache hit";
  EXPECT_EQ(layouts, 1);
  EXPECT_EQ(cache.entries.at(key).stamp, 4u);
  auto other = live_text_glyph_table(cache, key, "99", lay_out);
  EXPECT_NE(other.get(), t.get()) << "a colliding key with another text lays it out anew";
  EXPECT_NE(key, live_text_key(78, 1234));
}

TEST(LiveText, CombiningMarkAndSentinel) {
  LineEngine e;
  const std::string text = "q\u0301a";
  auto layout = std::make_shared<const TextLayout>(e.layout(text));
  auto t = build_live_text_table(layout, text);
  ASSERT_EQ(t->entries.size(), 3u);
  EXPECT_EQ(t->entries[0].key, 0u);
  // Keys are byte offsets: q takes one byte and U+0301 two, so the next grapheme has key 3.
  EXPECT_EQ(t->entries[1].key, 3u);
  EXPECT_EQ(t->entries[1].start - t->entries[0].start, 2u) << "base and mark in one grapheme";
  EXPECT_EQ(live_text_sentinel_x(20.0005f), 20.0f);
  EXPECT_EQ(live_text_sentinel_x(20.002f), 21.0f);
  // Costs are held at the largest 32-bit value instead of wrapping.
  EXPECT_EQ(live_text_cost(size_t(1) << 40), 4294967295u);
}

}  // namespace
}  // namespace text_engine::live_glyphs_test
