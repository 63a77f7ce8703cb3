/*
 * Lays out short texts and checks what is derived from the finished layout: rectangles for a byte
 * range, painted boxes for text marks, and text runs for accessibility. Expected positions come
 * from the fixture's measured advances rather than fixed numbers, so they follow the font in use.
 * The accessibility tests describe each layout by a paragraph entry inside a source, which also
 * carries the text, origin, scale and byte limit.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "text_engine/src/line/a11y_runs.h"
#include "text_engine/src/line/range_rects.h"
#include "text_engine/tests/line_fixture.h"

namespace text_engine::range_a11y_test {
namespace {

using namespace text_engine::testing;

TEST(RangeRects, WordsLinesAndLineBreaks) {
  LineEngine e;
  {
    TextLayout l = e.layout("abc def");
    const auto r = layout_range_rects(l, 1, 3, false);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0].x0, e.advance("a"), 0.01);
    EXPECT_NEAR(r[0].x1, e.advance("abc"), 0.01);
    EXPECT_LE(r[0].y0, l.lines[0].top);
    // An empty range and a reversed one both give no rectangles rather than one of zero or
    // negative width.
    EXPECT_TRUE(layout_range_rects(l, 3, 3, false).empty());
    EXPECT_TRUE(layout_range_rects(l, 4, 2, false).empty());
  }
  {
    // The width holds "abc d" but not "abc def", so "def" wraps. Bytes 2 to 6 are then "c" and the
    // space on the first line and "de" on the second, which starts again at x 0.
    TextLayout l = e.layout("abc def", e.advance("abc d"));
    const auto r = layout_range_rects(l, 2, 6, false);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].line, 0u);
    EXPECT_EQ(r[1].line, 1u);
    EXPECT_NEAR(r[1].x0, 0, 1e-4);
    EXPECT_NEAR(r[1].x1, e.advance("de"), 0.01);
  }
  {
    TextLayout l = e.layout("ab\ncd");
    const RunRecord& run = l.data.runs[0];
    // The line feed has no advance of its own, so its selected width is taken from the run's
    // height: ascent 12 and descent 4 would give 4.
    const double quarter = (run.ascent + run.descent) * 0.25;
    const auto all = layout_range_rects(l, 0, 3, false);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_NEAR(all[0].x1, e.advance("ab") + quarter, 0.01) << "a selected line feed shows a quarter height";
    const auto only = layout_range_rects(l, 2, 3, false);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_NEAR(only[0].x0, e.advance("ab"), 0.01);
    EXPECT_NEAR(only[0].x1 - only[0].x0, quarter, 0.01);
  }
}

TEST(RangeRects, MixedDirectionSplits) {
  LineEngine e;
  const std::string text = "ab \u05d0\u05d1 cd";
  TextLayout l = e.layout(text);
  // b, the space and the first Hebrew letter: the letter sits at the far end of the Hebrew word.
  const auto r = layout_range_rects(l, 1, 5, false);
  EXPECT_EQ(r.size(), 2u);
  for (size_t i = 1; i < r.size(); ++i) EXPECT_LT(r[i - 1].x1, r[i].x0);
}

TEST(TextMarks, BoxesClampedAndJoined) {
  LineEngine e;
  TextLayout l = e.layout("abc def");
  std::vector<MarkBox> boxes;
  TextMark past;
  past.start = 50, past.end = 60;
  TextMark word;
  word.start = 0, word.end = 3, word.outset = 0.5;
  TextMark next;
  next.start = 3, next.end = 7, next.join = 1;
  const TextMark marks[] = {past, word, next};
  paint_text_marks(marks, l, 7, 10, 20, boxes, 2.0);
  ASSERT_EQ(boxes.size(), 1u) << "the past-the-end mark paints nothing; the third joins the second";
  // The outset is multiplied by the scale: 0.5 at scale 2 moves the left edge out by 1 from the
  // origin at 10.
  EXPECT_NEAR(boxes[0].x0, 10 - 1, 1e-4);
  EXPECT_NEAR(boxes[0].x1, 10 + e.advance("abc def"), 0.02);
  EXPECT_EQ(boxes[0].y0, std::round(boxes[0].y0));
}

// The runs of one layout that is the whole of the element's text.
std::vector<A11yTextRun> runs_of(const TextLayout& l, std::string_view text) {
  const A11yParagraph para{&l, 0, 0};
  A11ySource src;
  src.paragraphs = std::span(&para, 1);
  src.text = text;
  return a11y_text_runs(src);
}

TEST(A11yRuns, LinesCharactersAndWords) {
  LineEngine e;
  const std::string text = "ab cd ef";
  // The width ends after the second space, so "ef" goes to a second line and the layout gives two
  // runs.
  TextLayout l = e.layout(text, e.advance("ab cd "));
  ASSERT_EQ(l.lines.size(), 2u);
  const A11yParagraph para{&l, 0, 0};
  A11ySource src;
  src.paragraphs = std::span(&para, 1);
  src.text = text;
  src.origin_x = 100;
  src.scale = 2;
  const auto runs = a11y_text_runs(src);
  ASSERT_EQ(runs.size(), 2u);
  for (const auto& r : runs) {
    // The lengths are bytes, so the sum starts from a 64-bit zero; adding up in 8 bits would wrap
    // on a long line.
    const uint64_t sum = std::accumulate(r.char_lengths.begin(), r.char_lengths.end(), uint64_t(0));
    EXPECT_EQ(sum, r.end - r.start);
    EXPECT_EQ(r.text, text.substr(r.start, r.end - r.start));
  }
  // The list does not open with 0, the start of the line; the "c" at character 3 must be in it.
  EXPECT_EQ(runs[0].word_starts.front() != 0, true);
  EXPECT_NE(std::find(runs[0].word_starts.begin(), runs[0].word_starts.end(), 3), runs[0].word_starts.end());
  EXPECT_NEAR(runs[0].char_positions[1], e.advance("a") / 2, 0.01) << "positions are divided by the scale";
  EXPECT_NEAR(runs[0].x0, 100, 1e-4);
  // The line's top is divided by the scale as the character positions are, while the origin of 100
  // is added undivided.
  EXPECT_NEAR(runs[1].y0, l.lines[1].top / 2, 1e-4);

  src.limit = runs[0].end;
  EXPECT_EQ(a11y_text_runs(src).size(), 1u) << "lines past the byte limit are left out";
}

// A character after an in-flow box sits right of the box, as it is drawn.
TEST(A11yRuns, InlineBoxesMoveTheCharactersAfterThem) {
  LineEngine e;
  const std::string text = "ab cd";
  StyleBuilder b = e.builder(text);
  InlineBox box;
  // Byte 2 puts the box between "b" and the space, so "b" keeps its place and the space moves by
  // the box's 30.
  box.position = 2;
  box.width = 30;
  box.height = 8;
  b.boxes.push_back(box);
  TextLayout l = e.layout(b, 1000);
  ASSERT_EQ(l.lines.size(), 1u);
  const auto runs = runs_of(l, text);
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].char_positions.size(), 5u);
  EXPECT_NEAR(runs[0].char_positions[1], e.advance("a"), 0.01);
  EXPECT_NEAR(runs[0].char_positions[2], e.advance("ab") + 30, 0.01) << "the space after the box";
  EXPECT_NEAR(runs[0].char_positions[4], e.advance("ab c") + 30, 0.01);
}

TEST(A11yRuns, EdgeCases) {
  LineEngine e;
  {
    std::string text = "e";
    for (int i = 0; i < 130; ++i) text += "\u0301";
    TextLayout l = e.layout(text);
    const auto runs = runs_of(l, text);
    ASSERT_EQ(runs.size(), 1u);
    // The cluster has 1 + 130 * 2 = 261 bytes, more than one 8-bit length holds, so it is split
    // into 255 and 6. The second entry has no width, which keeps the total width right.
    EXPECT_EQ(runs[0].char_lengths, (std::vector<uint8_t>{255, 6})) << "a long grapheme takes two entries";
    EXPECT_EQ(runs[0].char_widths[1], 0.0f);
  }
  {
    const std::string text = "\u05d0\u05d1\u05d2";
    TextLayout l = e.layout(text);
    const auto runs = runs_of(l, text);
    ASSERT_EQ(runs[0].char_positions.size(), 3u);
    EXPECT_EQ(runs[0].char_positions[0], 0.0f);
    EXPECT_LT(runs[0].char_positions[0], runs[0].char_positions[1]);
    EXPECT_LT(runs[0].char_positions[1], runs[0].char_positions[2]);
    EXPECT_EQ(runs[0].text, "\u05d2\u05d1\u05d0") << "visual order, from the left";
  }
  {
    TextLayout empty = e.layout("");
    TextLayout bullets = e.layout("\u2022\u2022");
    const A11yParagraph paras[] = {{&empty, 0, 0}, {&bullets, 20, 0}};
    A11ySource src;
    src.paragraphs = paras;
    src.text = "\u2022\u2022";
    src.secure = true;
    const auto runs = a11y_text_runs(src);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].char_lengths.empty()) << "an empty paragraph still yields a run";
    EXPECT_EQ(runs[1].text, "\u2022\u2022");
    // The second paragraph's offset of 20 is added to the top of its line.
    EXPECT_NEAR(runs[1].y0, 20 + bullets.lines[0].top, 1e-4);
  }
}

}  // namespace
}  // namespace text_engine::range_a11y_test
