// Drawing laid-out text: the uncached walker, the per-layout glyph cache that replays it, live
// text graphemes, the luma classes, and the frame start that ages what they keep.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "zarn-base/src/trace_marks.h"
#include "zarn/src/text/glyph_cache.h"
#include "zarn/src/text/glyph_emit.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/text_frame.h"
#include "zarn/src/text/text_state.h"
#include "zarn/tests/text_fixture.h"

namespace zarn::text_glyph_cache_test {
namespace {

using testing::inter_state;

// The snapshot takes no TextState, so a total can hold counts from other states too; the tests
// compare two readings instead of expecting an absolute value. A name that is not in the snapshot
// reads as 0.
uint64_t counter(std::string_view name) {
  for (const TraceCountEntry& c : trace_snapshot().counts)
    if (c.name == name) return c.total;
  return 0;
}

// Tests that need a layout with no other owner pass LayoutMode::Uncached; the default lets the
// layout cache keep it, which the in-place relayout test depends on.
TextLayout lay_out(TextState& s, std::string_view text, std::optional<float> width = std::nullopt,
                   LayoutMode mode = LayoutMode::Cached) {
  // The request carries a pointer to the style, so it has static storage and stays valid after
  // this function returns.
  static const TextStyle style;
  return build_text_layout(s, TextLayoutRequest{.text = text, .style = &style, .max_width = width, .mode = mode});
}

// The newline goes between lines and not after the last one, so n lines of text lay out as exactly
// n lines: for n = 2 the result is "Line number 0\nLine number 1".
std::string lines_text(int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t += "Line number " + std::to_string(i) + (i + 1 < n ? "\n" : "");
  return t;
}

struct Drawn {
  std::vector<GlyphDrawRecord> cached, uncached;
};

// The direct walk is the reference. Whether a cached call prepares, replays or falls back to the
// walker, its records must equal the walked ones in order and in every field.
TEST(GlyphCache, ReplaysWhatTheWalkerDraws) {
  TextState s = inter_state();
  // The width of 120 forces several lines, and the non-ASCII letters make the walker deal with
  // more than plain single-byte text.
  const TextLayout l = lay_out(s, "Glyphs: cached, replayed \xce\xb1\xce\xb2 and \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d!", 120);
  ASSERT_GT(l->lines.size(), 1u);
  struct Case {
    float x, y, scale;
    bool offsets;
  } cases[] = {{0, 0, 1, false}, {10.3f, 20.6f, 1, true}, {5.5f, 3.25f, 2, true}, {0.1f, 0, 1.5f, false}};
  for (const Case& c : cases) {
    std::vector<GlyphDrawRecord> walked, first, second;
    // The last two arguments bound the visible vertical range; 0 to 1e9 lets every line of the
    // layout through.
    draw_glyph_run(s.glyphs, *l, c.x, c.y, c.offsets, walked, c.scale, 0, 1e9f);
    glyph_cache_get(s.glyphs, l, c.x, c.y, c.offsets, first, c.scale, 0, 1e9f);
    // The frame start puts the next call in a later frame, where it meets the entry that the call
    // before left behind.
    text_begin_frame(s, 0);
    glyph_cache_get(s.glyphs, l, c.x, c.y, c.offsets, second, c.scale, 0, 1e9f);
    ASSERT_FALSE(walked.empty());
    EXPECT_EQ(first, walked) << c.scale;
    EXPECT_EQ(second, walked) << "replayed from cached placements, scale " << c.scale;
    text_begin_frame(s, 0);
  }
}

// "text.glyphs" grows when a glyph has to be made and stands still when a known one is used again,
// so an unchanged counter proves that a frame came wholly from kept placements.
TEST(GlyphCache, ASecondFrameRasterizesNothingUntilTheAtlasChanges) {
  TextState s = inter_state();
  const TextLayout l = lay_out(s, "The same text on every frame");
  std::vector<GlyphDrawRecord> out;
  const uint64_t start = counter("text.glyphs");
  glyph_cache_get(s.glyphs, l, 4, 4, false, out, 1, 0, 1e9f);
  const uint64_t first = counter("text.glyphs");
  EXPECT_GT(first, start + 10);
  for (int frame = 0; frame < 3; ++frame) {
    text_begin_frame(s, 0);
    // Drawing appends to the vector, so it is emptied for each frame and ends up holding the
    // records of the last one alone.
    out.clear();
    glyph_cache_get(s.glyphs, l, 4, 4, false, out, 1, 0, 1e9f);
    EXPECT_EQ(counter("text.glyphs"), first) << "frame " << frame;
  }
  const std::vector<GlyphDrawRecord> before = out;
  // The page the masks live on goes: the generation moves and every glyph is asked again.
  atlas_release_page(s.glyphs.atlas, 0);
  text_begin_frame(s, 0);
  out.clear();
  glyph_cache_get(s.glyphs, l, 4, 4, false, out, 1, 0, 1e9f);
  const uint64_t again = counter("text.glyphs") - first;
  EXPECT_GT(again, 10u);
  EXPECT_LE(again, first - start) << "empty glyphs stay known without a page";
  // The records include atlas coordinates. Equality therefore also means that the glyphs, asked
  // for again in the same order, landed at the same places in the emptied page.
  EXPECT_EQ(out, before);
  // Moving by a fraction of a pixel asks again only for what changed phase.
  text_begin_frame(s, 0);
  const uint64_t settled = counter("text.glyphs");
  out.clear();
  // A y of 4.3 rounds to pixel row 4, the same as before, and x has not moved. No glyph gets a new
  // phase, so nothing is made.
  glyph_cache_get(s.glyphs, l, 4, 4.3f, false, out, 1, 0, 1e9f);
  EXPECT_EQ(counter("text.glyphs"), settled) << "y is drawn at whole pixels";
}

// prepared_lines only adds up over the calls: 3 after the first, 13 after scrolling back, 14 at
// the end. Each step shows how many lines were new to the entry.
TEST(GlyphCache, OnlyVisibleLinesArePrepared) {
  TextState s = inter_state();
  const TextLayout l = lay_out(s, lines_text(20));
  ASSERT_EQ(l->lines.size(), 20u);
  GlyphCache& cache = s.glyphs.glyph_cache;
  const auto& lines = l->lines;
  std::vector<GlyphDrawRecord> out;
  glyph_cache_get(s.glyphs, l, 0, 0, false, out, 1, lines[10].top + 1, lines[12].top + 1);
  EXPECT_EQ(cache.prepared_lines, 3u);
  const LayoutGlyphs& v = cache.entries.begin()->second;
  // A line outside the range keeps the kUnpreparedLine marker in its first field, which tells a
  // later call that it still has to be prepared.
  EXPECT_EQ(v.lines[9].first, kUnpreparedLine);
  EXPECT_NE(v.lines[11].first, kUnpreparedLine);
  std::vector<GlyphDrawRecord> walked;
  draw_glyph_run(s.glyphs, *l, 0, 0, false, walked, 1, lines[10].top + 1, lines[12].top + 1);
  EXPECT_EQ(out, walked);
  // Scrolled back: the earlier lines are prepared now, the others are kept.
  out.clear();
  glyph_cache_get(s.glyphs, l, 0, 0, false, out, 1, 0, lines[11].top + 1);
  EXPECT_EQ(cache.prepared_lines, 3u + 10u);
  out.clear();
  glyph_cache_get(s.glyphs, l, 0, 0, false, out, 1, lines[19].top + 1, 1e9f);
  EXPECT_EQ(cache.prepared_lines, 14u);
  // Above the first line nothing is drawn.
  out.clear();
  glyph_cache_get(s.glyphs, l, 0, 0, false, out, 1, -100, -50);
  EXPECT_TRUE(out.empty());
}

// An entry holds placements for one scale. If each call could replace it, a layout drawn at two
// scales in every frame would be rebuilt twice a frame, so the entry changes scale only after its
// own scale went unused for a whole frame.
TEST(GlyphCache, TwoScalesInOneFrame) {
  TextState s = inter_state();
  const TextLayout l = lay_out(s, "Twice, at two scales");
  GlyphCache& cache = s.glyphs.glyph_cache;
  std::vector<GlyphDrawRecord> out;
  glyph_cache_get(s.glyphs, l, 0, 0, false, out, 1, 0, 1e9f);
  glyph_cache_get(s.glyphs, l, 0, 0, false, out, 2, 0, 1e9f);
  ASSERT_EQ(cache.entries.size(), 1u);
  EXPECT_EQ(cache.entries.begin()->second.scale, 1.0f) << "the second call drew uncached";
  text_begin_frame(s, 0);
  // Scale 1 was last drawn in the frame just ended, so this call still leaves the entry alone. As
  // nothing draws scale 1 in this frame either, the next one may take the entry over.
  glyph_cache_get(s.glyphs, l, 0, 0, false, out, 2, 0, 1e9f);
  EXPECT_EQ(cache.entries.begin()->second.scale, 1.0f) << "scale 1 was used last frame";
  text_begin_frame(s, 0);
  glyph_cache_get(s.glyphs, l, 0, 0, false, out, 2, 0, 1e9f);
  EXPECT_EQ(cache.entries.begin()->second.scale, 2.0f) << "rebuilt once scale 1 rested a frame";
}

// The classes are state on GlyphState and not an argument of the draw call.
// text_color_luma_classes must therefore run before glyph_cache_get, which picks the entry by the
// classes it finds there.
TEST(GlyphCache, LumaClassesKeyTheEntries) {
  TextState s = inter_state();
  const TextLayout l = lay_out(s, "Coloured spans");
  GlyphCache& cache = s.glyphs.glyph_cache;
  std::vector<GlyphDrawRecord> out;
  TextSpan red;
  red.end = 4;
  red.color = TextColor{0.9f, 0.1f, 0.1f, 1};
  text_color_luma_classes(s.glyphs, TextColor{0, 0, 0, 1}, std::span(&red, 1));
  glyph_cache_get(s.glyphs, l, 0, 0, false, out, 1, 0, 1e9f);
  const uint64_t prepared = cache.prepared_lines;
  // Another colour of the same class: the same entry.
  red.color = TextColor{0.8f, 0.15f, 0.1f, 1};
  text_color_luma_classes(s.glyphs, TextColor{0.01f, 0.01f, 0.01f, 1}, std::span(&red, 1));
  glyph_cache_get(s.glyphs, l, 0, 0, false, out, 1, 0, 1e9f);
  EXPECT_EQ(cache.entries.size(), 1u);
  // An unchanged line count shows that the entry was really hit, and not emptied and prepared
  // again under the same key.
  EXPECT_EQ(cache.prepared_lines, prepared);
  // A light text is another class.
  text_color_luma_classes(s.glyphs, TextColor{1, 1, 1, 1}, std::span(&red, 1));
  // Black text is class 0 and white is class 4, so the class list differs although the span kept
  // its colour. The entry for dark text stays beside the new one.
  glyph_cache_get(s.glyphs, l, 0, 0, false, out, 1, 0, 1e9f);
  EXPECT_EQ(cache.entries.size(), 2u);
}

// A layout freed while its entry lives must never lend that entry to a new layout, wherever the
// new one is allocated.
TEST(GlyphCache, AFreedLayoutIsNeverAHit) {
  TextState s = inter_state();
  GlyphCache& cache = s.glyphs.glyph_cache;
  std::vector<GlyphDrawRecord> out;
  for (int i = 0; i < 20; ++i) {
    const std::string text = "Layout number " + std::to_string(i) + std::string(size_t(i), 'x');
    std::vector<GlyphDrawRecord> cached, walked;
    {
      // Nothing but l owns an uncached layout, so it is freed when this block closes, and the next
      // round may well get the same address. The records are compared after that, since they do
      // not depend on the layout.
      const TextLayout l = lay_out(s, text, std::nullopt, LayoutMode::Uncached);
      glyph_cache_get(s.glyphs, l, 0, 0, false, cached, 1, 0, 1e9f);
      draw_glyph_run(s.glyphs, *l, 0, 0, false, walked, 1, 0, 1e9f);
    }
    EXPECT_EQ(cached, walked) << i;
  }
  // Each round must have added its own entry: fewer than 20 would mean that a new layout had taken
  // over the entry of a dead one.
  EXPECT_EQ(cache.entries.size(), 20u) << "dead entries wait for the frame start";
  text_begin_frame(s, 0);
  EXPECT_TRUE(cache.entries.empty());
  EXPECT_TRUE(cache.spare) << "a removed entry's buffers are kept";
  EXPECT_EQ(cache.cost, 0u);
}

// A layout that nobody holds and that was not used in the current generation can be broken again
// at a new width without a copy. Its identity then stays the same while its lines change, so cache
// entries made from the old lines have to go.
TEST(GlyphCache, RelayoutBreaksAnIdleLayoutInPlace) {
  TextState s = inter_state();
  const std::string text = "A text broken at one width and then at another one";
  // Kept for comparing addresses only; it is never dereferenced, as it does not keep the layout
  // alive.
  const void* identity = nullptr;
  {
    // The block drops this handle before the second lay_out call. While it lived, breaking the
    // layout in place would change it under its holder.
    const TextLayout l = lay_out(s, text, 200);
    identity = l.identity();
    std::vector<GlyphDrawRecord> out;
    glyph_cache_get(s.glyphs, l, 0, 0, false, out, 1, 0, 1e9f);
    ASSERT_EQ(s.glyphs.glyph_cache.entries.size(), 1u);
  }
  s.generation += 1;  // the layout was not used in this generation
  const TextLayout narrow = lay_out(s, text, 90);
  EXPECT_EQ(s.relayout_count, 1u);
  // With the identity unchanged, a surviving entry would be found for the narrow layout and draw
  // the glyph positions of the 200 wide one.
  EXPECT_TRUE(s.glyphs.glyph_cache.entries.empty()) << "its glyph cache entries went with it";
  EXPECT_EQ(narrow.identity(), identity) << "broken again in place, not copied";
  std::vector<GlyphDrawRecord> cached, walked;
  glyph_cache_get(s.glyphs, narrow, 0, 0, false, cached, 1, 0, 1e9f);
  draw_glyph_run(s.glyphs, *narrow, 0, 0, false, walked, 1, 0, 1e9f);
  EXPECT_EQ(cached, walked);
}

TEST(GlyphCache, TrimKeepsTheBudget) {
  TextState s = inter_state();
  GlyphCache& cache = s.glyphs.glyph_cache;
  // Holding every layout keeps its entry from being removed as dead, so whatever the frame start
  // removes here goes because of the budget.
  std::vector<TextLayout> held;
  std::vector<GlyphDrawRecord> out;
  for (int i = 0; i < 4200; ++i) {
    held.push_back(lay_out(s, "t" + std::to_string(i), std::nullopt, LayoutMode::Uncached));
    glyph_cache_get(s.glyphs, held.back(), 0, 0, false, out, 1, 0, 1e9f);
    // The first 2001 layouts belong to an earlier frame than the rest, which gives the trim a
    // difference in age to work with.
    if (i == 2000) text_begin_frame(s, 0);
  }
  text_begin_frame(s, 0);
  // The trim goes down to exactly the target number of entries, while the cost only has to be at
  // or under its own target.
  EXPECT_EQ(cache.entries.size(), kGlyphCacheEntryTarget);
  EXPECT_LE(cache.cost, kGlyphCacheCostTarget);
  // The oldest went first: the newest stay.
  out.clear();
  const uint64_t prepared = cache.prepared_lines;
  glyph_cache_get(s.glyphs, held.back(), 0, 0, false, out, 1, 0, 1e9f);
  // No newly prepared line means that the last layout drawn still had its entry after the trim.
  EXPECT_EQ(cache.prepared_lines, prepared);
}

TEST(GlyphRuns, ByteOffsetsAndScale) {
  TextState s = inter_state();
  const TextLayout l = lay_out(s, "ab cd");
  std::vector<GlyphDrawRecord> with, without, doubled;
  draw_glyph_run(s.glyphs, *l, 0, 0, true, with, 1, 0, 1e9f);
  draw_glyph_run(s.glyphs, *l, 0, 0, false, without, 1, 0, 1e9f);
  ASSERT_EQ(with.size(), 4u) << "the space draws nothing";
  std::vector<uint32_t> offsets;
  for (const auto& r : with) offsets.push_back(r.byte_offset);
  // In "ab cd" the space is byte 2. It makes no record, but it still counts, so c and d sit at 3
  // and 4.
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 1, 3, 4}));
  for (const auto& r : without) EXPECT_EQ(r.byte_offset, 0u);
  draw_glyph_run(s.glyphs, *l, 0, 0, false, doubled, 2, 0, 1e9f);
  ASSERT_EQ(doubled.size(), 4u);
  // Masks are placed at whole pixels with bearings of their own at each size, so doubling is only
  // near exact. The height check asks for 1.8 times instead of 2 for the same reason.
  EXPECT_NEAR(doubled[3].quad_x, 2 * without[3].quad_x, 2.0);
  EXPECT_GT(doubled[3].quad_h, 1.8f * without[3].quad_h);
}

TEST(GlyphRuns, LiveTextGraphemes) {
  TextState s = inter_state();
  const std::string text = "12:45";
  auto layout = std::make_shared<const TextLayoutData>(*lay_out(s, text));
  auto table = text_engine::build_live_text_table(layout, text);
  std::vector<GlyphDrawRecord> four, all;
  // Graphemes are looked up by byte offset: in "12:45" the key 3 is the "4", so its record must
  // match the fourth one of the full run.
  emit_live_text_glyphs(s.glyphs, *table, 3, 0, 0, four, 1);
  ASSERT_EQ(four.size(), 1u);
  EXPECT_EQ(four[0].byte_offset, 3u);
  draw_glyph_run(s.glyphs, *layout, 0, 0, false, all, 1, 0, 1e9f);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(four[0].quad_x, all[3].quad_x);
  EXPECT_EQ(four[0].quad_y, all[3].quad_y);
  std::vector<GlyphDrawRecord> none;
  // The text is 5 bytes long, so key 5 is the end sentinel; 99 lies past everything in the table.
  emit_live_text_glyphs(s.glyphs, *table, uint32_t(text.size()), 0, 0, none, 1);
  emit_live_text_glyphs(s.glyphs, *table, 99, 0, 0, none, 1);
  EXPECT_TRUE(none.empty()) << "the sentinel and missing keys draw nothing";
}

TEST(GlyphRuns, LumaClasses) {
  EXPECT_EQ(luma_class(1, 1, 1), 4);
  EXPECT_EQ(luma_class(0, 0, 0), 0);
  EXPECT_EQ(luma_class(0.5f, 0.5f, 0.5f), 2);
  // Green alone lands above middle gray, so the channels do not weigh the same: with equal weights
  // it would count as a third and fall below 0.5.
  EXPECT_EQ(luma_class(0, 1, 0), 3);
  GlyphState g;
  TextSpan spans[2];
  spans[0].end = 2;
  spans[1].start = 2;
  spans[1].end = 4;
  spans[1].color = TextColor{1, 1, 1, 1};
  text_color_luma_classes(g, TextColor{0.5f, 0.5f, 0.5f, 1}, spans);
  // The first value is for the text's own colour and then one follows for each span. The first
  // span sets no colour and takes the text's class 2; the white one gets 4.
  EXPECT_EQ(g.luma_classes, (std::vector<uint8_t>{2, 2, 4}));
}

TEST(TextFrame, ModeResolution) {
  TextState s = inter_state();
  GlyphState& g = s.glyphs;
  // The request is a code that the frame start turns into a mode and its flags: 9 becomes mode 2
  // and clears the darkening set by hand on the next line.
  g.requested_mode = 9;
  g.contrast_darkening = true;
  text_begin_frame(s, 0);
  EXPECT_EQ(g.mode, 2);
  EXPECT_FALSE(g.contrast_darkening);
  EXPECT_TRUE(g.flatten);
  EXPECT_TRUE(g.per_font_vmetrics);
  g.requested_mode = 8;
  text_begin_frame(s, 0);
  EXPECT_EQ(g.mode, 4) << "until the renderer can draw outlines";
  EXPECT_FALSE(g.outline_mode);
  g.text_mode_code = 1;
  // The mode code lives both in this state and process-wide, and the dual-source state is
  // published process-wide. Mode 8 needs the code at 1 and the dual-source state at 1; with 2 it
  // stays at 4.
  publish_text_mode_code(1);
  publish_dual_source_state(2);
  text_begin_frame(s, 0);
  EXPECT_EQ(g.mode, 4) << "a device that can't blend by channel draws grayscale";
  publish_dual_source_state(1);
  text_begin_frame(s, 0);
  EXPECT_EQ(g.mode, 8);
  EXPECT_TRUE(g.outline_mode);
  // Published values outlive this test's TextState, so they are put back to 0 for the tests that
  // run later in the same process.
  publish_text_mode_code(0);
  publish_dual_source_state(0);
}

// A handler's request takes effect at once with the flags of its mode; a repeat does nothing,
// and the window's own mode comes back with no flags.
TEST(TextFrame, AHandlersRequestSetsTheModeAndItsFlags) {
  struct Case {
    uint8_t requested;
    uint8_t outlines;  // the renderer's text mode code, here and process-wide
    uint8_t dual;      // process-wide dual-source state
    uint8_t mode;
    bool darkening;
  };
  const Case cases[] = {
      {0, 0, 0, 0, true},  {1, 0, 0, 1, false}, {3, 0, 0, 3, true}, {5, 0, 0, 5, false}, {7, 0, 0, 7, false},
      {9, 0, 0, 2, false}, {8, 0, 1, 4, false}, {8, 1, 2, 4, false}, {8, 1, 1, 8, false},
  };
  // A fresh state for each case makes its first request a real change, while the published values
  // are simply overwritten by the next case.
  for (const Case& c : cases) {
    TextState s = inter_state();
    GlyphState& g = s.glyphs;
    g.text_mode_code = c.outlines;
    publish_text_mode_code(c.outlines);
    publish_dual_source_state(c.dual);
    EXPECT_TRUE(text_mode_request(g, c.requested)) << int(c.requested);
    EXPECT_EQ(g.requested_mode, c.requested);
    EXPECT_EQ(g.mode, c.mode) << int(c.requested);
    EXPECT_EQ(published_text_mode(), c.mode);
    EXPECT_EQ(g.contrast_darkening, c.darkening) << int(c.requested);
    EXPECT_TRUE(g.flatten && g.per_font_vmetrics);
    EXPECT_EQ(g.outline_mode, c.mode == 8);
    EXPECT_FALSE(text_mode_request(g, c.requested)) << "a repeat";
    EXPECT_TRUE(text_mode_reset(g));
    EXPECT_EQ(g.mode, 0);
    // 255 stands for no request. It has to differ from 0, because a request for mode 0 also gives
    // mode 0 but turns flags on.
    EXPECT_EQ(g.requested_mode, 255);
    EXPECT_FALSE(g.contrast_darkening || g.flatten || g.per_font_vmetrics || g.outline_mode);
    EXPECT_FALSE(text_mode_reset(g)) << "already the window's own";
  }
  TextState s = inter_state();
  EXPECT_FALSE(text_mode_request(s.glyphs, 10)) << "no such mode";
  EXPECT_EQ(s.glyphs.mode, 0);
  publish_text_mode_code(0);
  publish_dual_source_state(0);
}

TEST(TextFrame, AnOverflowingOutlineStoreWaitsForUnpinnedPages) {
  TextState s = inter_state();
  GlyphState& g = s.glyphs;
  // Mode 4 with the mode code at 1 queues glyphs as GPU fills, which read the outline store. That
  // gives the frame start pending work to drop along with the store.
  g.mode = 4;
  g.text_mode_code = 1;
  std::vector<GlyphDrawRecord> out;
  const TextLayout l = lay_out(s, "outline");
  draw_glyph_run(g, *l, 0, 0, false, out, 1, 0, 1e9f);
  ASSERT_FALSE(g.atlas.pending_fills.empty());
  g.atlas.outlines.full = true;
  const uint64_t generation = g.atlas.generation;
  // The argument 1 marks page 0 as pinned, so the full store has to wait; the next call pins
  // nothing and the reset goes through.
  text_begin_frame(s, 1);
  EXPECT_TRUE(g.atlas.outlines.full) << "a cached layer still shows page 0";
  text_begin_frame(s, 0);
  EXPECT_FALSE(g.atlas.outlines.full);
  // An empty store has one texel in use, not zero, because real records start at index 1.
  EXPECT_EQ(g.atlas.outlines.used, 1u);
  EXPECT_TRUE(g.atlas.outlines.index.empty());
  EXPECT_TRUE(g.atlas.pending_fills.empty());
  // The new generation makes layouts with kept placements ask for their glyphs again. Without it
  // they would go on drawing from fills that were dropped.
  EXPECT_GT(g.atlas.generation, generation);
  for (const auto& [k, v] : g.atlas.glyph_map) EXPECT_NE(v.kind, GlyphMapKind::FillPending);
}

// Both kinds of mark need two frame starts to run out: the first turns "used now" into "used last
// frame", the second forgets it.
TEST(TextFrame, UsedMarksAgeEveryFrame) {
  TextState s = inter_state();
  ColoredIconEntry used;
  used.used = true;
  s.colored_icons.entries[ColoredIconKey{1, 16, ""}] = used;
  s.glyphs.outline_choices.this_frame[7] = 1;
  text_begin_frame(s, 0);
  EXPECT_FALSE(s.colored_icons.entries.begin()->second.used) << "cleared under the budget too";
  EXPECT_EQ(s.glyphs.outline_choices.last_frame.count(7), 1u);
  EXPECT_TRUE(s.glyphs.outline_choices.this_frame.empty());
  // The total is set by hand to pass the budget. The entry lost its mark at the previous frame
  // start and was not used since, so it may go now.
  s.colored_icons.byte_total = kColoredIconBudget + 1;
  text_begin_frame(s, 0);
  EXPECT_TRUE(s.colored_icons.entries.empty()) << "over budget the unused entries go";
  EXPECT_EQ(s.colored_icons.byte_total, 0u);
  EXPECT_TRUE(s.glyphs.outline_choices.last_frame.empty());
}

}  // namespace
}  // namespace zarn::text_glyph_cache_test
