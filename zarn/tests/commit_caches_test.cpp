// What a commit trims after it: text caches by age and size, the glyphs of layouts nothing
// holds any more, the layout store when it has grown sparse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commit_fixture.h"
#include "zarn/src/runtime/commit/text_cache_trim.h"
#include "zarn/src/text/glyph_state.h"
#include "zarn/src/text/layout_data.h"
#include "zarn/src/text/text_state.h"

namespace zarn::commit_caches_test {
namespace {

constexpr uint32_t kKiB = 1024;
constexpr uint32_t kMiB = 1024 * 1024;

std::vector<uint8_t> drops(std::vector<CacheAge> entries) { return cache_budget_drops(entries); }

TEST(TextCacheTrim, TheBudgetKeepsTheYoungestIdleEntries) {
  struct Case {
    const char* name;
    std::vector<CacheAge> entries;
    std::vector<uint8_t> dropped;
  };
  const std::vector<Case> cases = {
      {"in use now or last commit: never counted", {{0, 2 * kMiB}, {1, 2 * kMiB}, {2, kMiB}}, {0, 0, 0}},
      {"exactly the budget stays", {{2, 2 * kMiB}, {3, kMiB}}, {0, 0}},
      {"the oldest goes", {{2, 2 * kMiB}, {3, kMiB}, {5, kMiB}}, {0, 0, 1}},
      {"the age where it runs out keeps what fits, in table order",
       {{4, 600 * kKiB}, {2, 2 * kMiB + 512 * kKiB}, {4, 300 * kKiB}, {4, 100 * kKiB}},
       {1, 0, 0, 0}},
      {"half a MiB left: two of 600 KiB both go", {{3, 2 * kMiB + 512 * kKiB}, {4, 600 * kKiB}, {4, 600 * kKiB}},
       {0, 1, 1}},
      {"one entry over the budget on its own", {{7, 4 * kMiB}, {1, 4 * kMiB}}, {1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(drops(c.entries), c.dropped) << c.name;
}

TruncationEntry truncation(uint64_t source, uint32_t stamp, uint32_t cost) {
  TruncationEntry e;
  e.source_key = source;
  e.stamp = stamp;
  e.cost = cost;
  return e;
}

TEST(TextCacheTrim, EditedTextsLoseTheirTruncationsUnlessUsedNow) {
  RuntimeBuildState rt;
  rt.frame_counter = 10;
  rt.truncation[1] = truncation(100, 9, 10);   // an edited text's, used last commit
  rt.truncation[2] = truncation(100, 10, 10);  // the same text, used in this commit
  rt.truncation[3] = truncation(200, 3, 10);   // untouched text
  rt.edited_text_keys = {100};
  text_cache_trim(rt);
  EXPECT_FALSE(rt.truncation.count(1));
  EXPECT_TRUE(rt.truncation.count(2));
  EXPECT_TRUE(rt.truncation.count(3));
  EXPECT_TRUE(rt.edited_text_keys.empty());
  EXPECT_EQ(rt.frame_counter, 11u) << "the next commit stamps a new generation";

  // Over budget, the idle ones go oldest first.
  rt.truncation.clear();
  rt.truncation[4] = truncation(1, 11, 3 * kMiB);  // in use
  rt.truncation[5] = truncation(2, 8, 2 * kMiB);
  rt.truncation[6] = truncation(3, 2, 2 * kMiB);
  text_cache_trim(rt);
  EXPECT_TRUE(rt.truncation.count(4));
  EXPECT_TRUE(rt.truncation.count(5));
  EXPECT_FALSE(rt.truncation.count(6));
}

TEST(TextCacheTrim, TextLayoutCachesAgeByGenerationAndTheIndexFollows) {
  RuntimeBuildState rt;
  TextState text;
  rt.text = &text;
  text.generation = 0xFFFFFFFFu;  // the count wraps between the two uses below
  auto layout = [&](uint64_t key, uint32_t generation, uint32_t cost) {
    LayoutCacheEntry e;
    e.generation = generation;
    e.cost = cost;
    text.layout_cache[key] = std::move(e);
    text.content_index[key + 1000] = key;
  };
  layout(1, 0xFFFFFFFFu, 3 * kMiB);  // age 0
  layout(2, 0xFFFFFFFDu, 3 * kMiB);  // age 2
  layout(3, 0xFFFFFFF0u, kMiB);      // age 15
  text_cache_trim(rt);
  EXPECT_TRUE(text.layout_cache.count(1));
  EXPECT_TRUE(text.layout_cache.count(2));
  EXPECT_FALSE(text.layout_cache.count(3));
  EXPECT_FALSE(text.content_index.count(1003)) << "index entries of dropped layouts go with them";
  EXPECT_TRUE(text.content_index.count(1002));
  EXPECT_EQ(text.generation, 0u);
  // Now 1 is age 1, 2 is age 3: alone within the budget.
  text_cache_trim(rt);
  EXPECT_EQ(text.layout_cache.size(), 2u);

  // An edited text's layouts go with its index entries, unless this commit used them.
  layout(4, text.generation - 1, 10);
  text.layout_cache[4].content_key = 77;
  layout(5, text.generation, 10);
  text.layout_cache[5].content_key = 77;
  rt.edited_text_keys = {77};
  text_cache_trim(rt);
  EXPECT_FALSE(text.layout_cache.count(4));
  EXPECT_FALSE(text.content_index.count(1004));
  EXPECT_TRUE(text.layout_cache.count(5));
}

// Live texts' glyph tables age by the same generation and keep to the same budget.
TEST(TextCacheTrim, LiveTextTablesIdleTheLongestGoOverTheBudget) {
  RuntimeBuildState rt;
  TextState text;
  rt.text = &text;
  text.generation = 10;
  auto table = std::make_shared<const text_engine::LiveTextGlyphTable>();
  text.live_tables.entries[1] = {table, 9, 4 * kMiB};  // age 1: never counted
  text.live_tables.entries[2] = {table, 7, 2 * kMiB};  // age 3
  text.live_tables.entries[3] = {table, 1, 2 * kMiB};  // age 9: past the budget
  text_cache_trim(rt);
  EXPECT_TRUE(text.live_tables.entries.count(1));
  EXPECT_TRUE(text.live_tables.entries.count(2));
  EXPECT_FALSE(text.live_tables.entries.count(3));
  EXPECT_EQ(text.generation, 11u);
}

TEST(LayoutCompaction, ACommitAfterAShrinkPointsEveryElementAtItsNode) {
  size_t rows = 200;
  test::CommitHarness h([&] {
    std::vector<El> kids;
    for (size_t i = 0; i < rows; ++i) kids.push_back(test::keyed(test::sized(10, 2), "r" + std::to_string(i)));
    return test::keyed(test::column(std::move(kids)), "root");
  });
  h.commit();
  const size_t grown = h.rt.layout.nodes.size();
  rows = 9;  // 10 live nodes
  h.in.layout_level = 2;
  h.commit();
  EXPECT_LT(h.rt.layout.nodes.size(), grown) << "compacted";
  EXPECT_EQ(h.rt.layout.nodes.size(), 10u);
  ASSERT_EQ(h.rt.commit_table_len, 10u);
  for (size_t i = 0; i < h.rt.elements.size(); ++i) {
    const ElementRecord& r = h.rt.elements[i];
    if (i >= h.rt.commit_table_len) {
      EXPECT_EQ(r.layout_node, kNoLayoutNode) << "leaving records have no node";
      continue;
    }
    ASSERT_NE(r.layout_node, kNoLayoutNode);
    EXPECT_EQ(h.rt.layout.ids.at(r.node_id), r.layout_node) << r.key_path;
    EXPECT_EQ(h.rt.layout.owners[r.layout_node], i);
  }
  // The next build lays the compacted store out again.
  rows = 12;
  h.in.layout_level = 0;
  h.commit();
  EXPECT_FLOAT_EQ(h.find("root/r11")->rect[1], 22.0f);
}

// The sweep lets the prepared glyphs of a layout go with its last holder: a cache entry, a
// paragraph set or an element.
TEST(TextCacheSweep, GlyphsGoWithTheLastHolderOfTheirLayoutOnceTheCommitsTrimDropsSomething) {
  RuntimeBuildState rt;
  TextState text;
  rt.text = &text;
  text.generation = 20;
  auto make = [] { return TextLayout::make(text_engine::TextLayout{}); };
  const TextLayout cached = make(), dropped = make(), in_set = make(), on_element = make(), loose = make();
  auto cache = [&](uint64_t key, const TextLayout& l, uint32_t generation, uint32_t cost) {
    LayoutCacheEntry e;
    e.layout = l;
    e.generation = generation;
    e.cost = cost;
    text.layout_cache[key] = std::move(e);
  };
  cache(1, cached, 20, 10);
  cache(2, dropped, 3, 4 * kMiB);  // idle and over the budget on its own
  TextParagraphs set;
  set.entries.emplace_back().layout = in_set;
  text.paragraph_cache[7] = ParagraphCacheEntry{ParagraphsHandle::make(std::move(set)), 0, 20, 10};
  rt.elements.emplace_back().text_layout = ElementTextLayout(on_element);
  GlyphCache& glyphs = text.glyphs.glyph_cache;
  auto prepare = [&](const TextLayout& l) {
    LayoutGlyphs g;
    g.layout = LayoutWeak<TextLayoutData>(l);
    glyphs.entries[GlyphCacheKey{l.identity(), 0, 0}] = std::move(g);
  };
  auto prepared = [&](const TextLayout& l) { return glyphs.entries.count(GlyphCacheKey{l.identity(), 0, 0}) == 1; };
  for (const TextLayout* l : {&cached, &dropped, &in_set, &on_element, &loose}) prepare(*l);

  // Nothing dropped: the glyphs stay as they are, even those nothing holds.
  text.layout_cache.erase(2);
  uint32_t stamp = text_cache_sweep_stamp(rt);
  text_cache_sweep(rt, stamp, text_cache_trim(rt));
  EXPECT_EQ(glyphs.entries.size(), 5u);

  text.generation = 20;
  cache(2, dropped, 3, 4 * kMiB);
  stamp = text_cache_sweep_stamp(rt);
  const bool dropped_one = text_cache_trim(rt);
  EXPECT_TRUE(dropped_one);
  // A sweep stamped for another generation (no trim of its commit ran) lets nothing go.
  text_cache_sweep(rt, stamp + 1, dropped_one);
  EXPECT_EQ(glyphs.entries.size(), 5u);
  text_cache_sweep(rt, stamp, dropped_one);
  EXPECT_FALSE(text.layout_cache.count(2));
  EXPECT_TRUE(prepared(cached));
  EXPECT_TRUE(prepared(in_set));
  EXPECT_TRUE(prepared(on_element)) << "an element still shows it";
  EXPECT_FALSE(prepared(dropped));
  EXPECT_FALSE(prepared(loose));
}

}  // namespace
}  // namespace zarn::commit_caches_test
