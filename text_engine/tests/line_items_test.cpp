/*
 * Reads finished layouts back element by element and checks the order, position and spacing of
 * glyph runs and inline boxes. `elements` drains the iterator of one line and `glyph_runs` keeps
 * the glyph runs among them; `glyph_run_view` then opens a run so that its atoms and glyphs can be
 * walked. Each test holds its TextLayout in a local variable for as long as it reads the views
 * taken from it.
 */
#include <gtest/gtest.h>

#include "text_engine/src/line/line_items.h"
#include "text_engine/tests/line_fixture.h"

namespace text_engine::line_items_test {
namespace {

using namespace text_engine::testing;

std::vector<LineElement> elements(const TextLayout& l, uint32_t line) {
  std::vector<LineElement> out;
  LineItemsIter it = line_items(l, line);
  while (auto e = line_items_next(it)) out.push_back(*e);
  return out;
}

// Boxes are dropped, so an index into the result counts glyph runs and not elements of the line.
std::vector<GlyphRunView> glyph_runs(const TextLayout& l, uint32_t line) {
  std::vector<GlyphRunView> out;
  for (const LineElement& e : elements(l, line)) {
    if (auto* v = std::get_if<GlyphRunView>(&e)) out.push_back(*v);
  }
  return out;
}

TEST(LineItems, StyleChangeSplitsGlyphRuns) {
  LineEngine e;
  StyleBuilder b = e.builder("abcd\n");
  // The span takes in "cd" and the line feed, so the line splits into "ab" and "cd", and the
  // second run has to end before cluster 4.
  b.push_brush(7, 2, 5);
  TextLayout l = e.layout(b);
  const auto runs = glyph_runs(l, 0);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].cluster_end, runs[1].cluster_start);
  EXPECT_NEAR(runs[1].x, runs[0].x + runs[0].advance, 1e-4);
  EXPECT_EQ(runs[1].cluster_end, 4u) << "the line feed is in no glyph run";
  EXPECT_NEAR(runs[0].advance + runs[1].advance, l.lines[0].advance, 1e-3);
  // Starts with a stale value to show that the call empties the vector for a font without
  // variations.
  std::vector<int16_t> coords{1};
  const GlyphRunFont f = run_normalized_coords(runs[1], coords);
  EXPECT_TRUE(coords.empty());
  EXPECT_EQ(f.variation_key, 0u);
  EXPECT_EQ(f.color_index, 7u);
  EXPECT_EQ(f.font_size, 10.0f);
  EXPECT_NEAR(runs[0].y, l.lines[0].baseline, 1e-5);
}

TEST(LineItems, RightToLeftGlyphsFromTheLastLetter) {
  LineEngine e;
  TextLayout l = e.layout("\u05d0\u05d1\u05d2");
  const auto runs = glyph_runs(l, 0);
  ASSERT_EQ(runs.size(), 1u);
  GlyphRunWalk w = glyph_run_view(runs[0], true);
  std::vector<uint32_t> firsts;
  while (auto a = atom_edges_next(w)) firsts.push_back(a->first_char);
  // The walk goes from left to right, so the last letter comes first. The indices count
  // characters: in bytes the letters would start at 0, 2 and 4.
  EXPECT_EQ(firsts, (std::vector<uint32_t>{2, 1, 0}));
  // The same walk is used again: reading the atoms to their end leaves its glyphs still to be
  // read.
  std::vector<uint32_t> ids;
  while (auto g = glyph_run_glyphs_next(w)) ids.push_back(g->id);
  ASSERT_EQ(ids.size(), 3u);
  const auto& cl = l.data.clusters;
  // A cluster either holds its glyph id directly, marked by the inline flag, or holds an index
  // into the shared glyph array.
  auto id_of = [&](int c) { return (cl[c].flags & kClusterInline) ? cl[c].glyph : l.data.glyphs[cl[c].glyph].id; };
  EXPECT_EQ(ids, (std::vector<uint32_t>{id_of(2), id_of(1), id_of(0)}));
}

TEST(LineItems, LetterWordAndJustifySpacing) {
  LineEngine e;
  StyleBuilder b = e.builder("a b");
  StyleProps v;
  v.letter_spacing = 1;
  v.word_spacing = 2;
  b.push(StyleProp::LetterSpacing, v);
  b.push(StyleProp::WordSpacing, v);
  TextLayout l = e.layout(b);
  const auto runs = glyph_runs(l, 0);
  ASSERT_EQ(runs.size(), 1u);
  GlyphRunWalk w = glyph_run_view(runs[0], false);
  std::vector<float> spacing;
  while (auto a = atom_edges_next(w)) spacing.push_back(atom_spacing(*a));
  // Letter spacing applies to all three characters, and word spacing is added at the space: 1 + 2
  // = 3.
  EXPECT_EQ(spacing, (std::vector<float>{1, 3, 1}));
  float sum = 0;
  while (auto g = glyph_run_glyphs_next(w)) sum += g->advance;
  EXPECT_NEAR(sum, runs[0].advance, 1e-4) << "glyph advances add up to the run's";

  const std::string text = "aa aa aa aa";
  // Three words fit, with 3 units free over two inner spaces, so each of those gets about 1.5.
  TextLayout j = e.layout(text, e.advance("aa aa aa") + 3.0f, 5);
  ASSERT_EQ(j.lines.size(), 2u);
  ASSERT_GT(j.lines[0].justify_extra, 0.0f);
  std::vector<float> extras;
  for (const GlyphRunView& r : glyph_runs(j, 0)) {
    GlyphRunWalk wj = glyph_run_view(r, false);
    while (auto a = atom_edges_next(wj)) {
      if (a->space_kind() == 1) extras.push_back(atom_spacing(*a));
    }
  }
  ASSERT_EQ(extras.size(), 3u);
  EXPECT_NEAR(extras[0], j.lines[0].justify_extra, 1e-5);
  EXPECT_NEAR(extras[1], j.lines[0].justify_extra, 1e-5);
  EXPECT_EQ(extras[2], 0.0f) << "the trailing space is not justified";
}

TEST(LineItems, BoxPositions) {
  LineEngine e;
  StyleBuilder b = e.builder("ab");
  InlineBox top, bottom, aside;
  top.align = VerticalAlign::Top, top.width = 4, top.height = 20, top.position = 1;
  bottom.align = VerticalAlign::Bottom, bottom.width = 3, bottom.height = 5, bottom.position = 1;
  // Flow 2 takes the box out of the line: its width of 30 must not show up in the advance.
  aside.flow = 2, aside.width = 30, aside.height = 5, aside.position = 2;
  b.boxes = {top, bottom, aside};
  TextLayout l = e.layout(b);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_GE(l.lines[0].height, 20.0f);
  std::vector<PositionedBox> boxes;
  float end_x = 0;
  for (const LineElement& el : elements(l, 0)) {
    if (auto* p = std::get_if<PositionedBox>(&el)) {
      boxes.push_back(*p);
    } else {
      const auto& v = std::get<GlyphRunView>(el);
      end_x = std::max(end_x, v.x + v.advance);
    }
  }
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].y, l.lines[0].top);
  // A box's y is its top edge, so a bottom-aligned box of height 5 starts 5 above the line's
  // bottom.
  EXPECT_EQ(boxes[1].y, l.lines[0].bottom - 5);
  // Boxes at the same position keep the order of `b.boxes`, so the second starts after the first
  // one's width of 4.
  EXPECT_NEAR(boxes[1].x, boxes[0].x + 4, 1e-4);
  EXPECT_NEAR(boxes[2].x, end_x, 1e-4) << "the out-of-flow box sits at the end";
  // The two boxes in the line add 4 + 3 = 7 to the letters.
  EXPECT_NEAR(l.lines[0].advance, e.advance("ab") + 7, 1e-3) << "it adds no advance";
}

}  // namespace
}  // namespace text_engine::line_items_test
