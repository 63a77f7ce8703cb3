/*
 * Lays out short texts with real fonts and checks where lines end, why they end, and how they are
 * measured and placed. Widths are seldom fixed numbers: a test measures a reference string with
 * `advance` and adds a small margin, so the expected break does not depend on the font's exact
 * advances. The result is then read back through `line_texts` and the LineRecord fields. The
 * right-to-left alignment test differs, filling a layout by hand and calling `align_lines` on it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "text_engine/tests/line_fixture.h"

namespace text_engine::line_break_test {
namespace {

using namespace text_engine::testing;

using Lines = std::vector<std::string>;

TEST(LineBreak, WrapsAtTheLastOpportunity) {
  LineEngine e;
  // Room for "abc d" but not for "abc de", so the overflow shows up inside the second word and the
  // break has to go back to the space.
  const float abc_d = e.advance("abc d");
  // Measured between two letters, so that the letters cancel out and one space remains.
  const float space = e.advance("a a") - e.advance("aa");
  TextLayout l = e.layout("abc def", abc_d + 0.01f);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(line_texts(l, "abc def"), (Lines{"abc ", "def"}));
  const LineRecord& first = l.lines[0];
  EXPECT_EQ(first.break_reason, BreakReason::Wrap);
  // The advance of a line keeps its trailing space. The layout's width below is that advance less
  // the hanging part.
  EXPECT_NEAR(first.advance, e.advance("abc "), 0.01);
  EXPECT_NEAR(first.trailing_whitespace, space, 0.01);
  // The one space on this line is trailing, and trailing spaces are not counted as places to
  // stretch.
  EXPECT_EQ(first.spaces, 0u);
  EXPECT_EQ(l.lines[1].break_reason, BreakReason::End);
  EXPECT_NEAR(l.lines[1].top, first.bottom, 1e-4);
  EXPECT_NEAR(l.width, e.advance("abc"), 0.01) << "hanging space excluded from the width";
  EXPECT_NEAR(l.height, first.height + l.lines[1].height, 1e-4);
}

TEST(LineBreak, Table) {
  LineEngine e;
  const float a3 = e.advance("aaa");
  struct Case {
    std::string text;
    float width;
    Lines lines;
    std::vector<BreakReason> reasons;
  };
  // In the row of three words, the width of "aaa" holds one "aa" but not "aa aa". The space after
  // a word stays on the word's line, just as a line feed stays on the line it ends.
  const Case cases[] = {
      {"aaa      ", a3 + 0.01f, {"aaa      "}, {BreakReason::End}},                             // spaces hang
      {"aaaaaaaa", a3, {"aaaaaaaa"}, {BreakReason::End}},                                       // no opportunity
      {"a\nb", 1000, {"a\n", "b"}, {BreakReason::Newline, BreakReason::End}},                   // forced break
      {"a\n", 1000, {"a\n", ""}, {BreakReason::Newline, BreakReason::End}},                     // last empty line
      {"aa aa aa", a3, {"aa ", "aa ", "aa"}, {BreakReason::Wrap, BreakReason::Wrap, BreakReason::End}},
      {"", 1000, {""}, {BreakReason::End}},
  };
  for (const Case& c : cases) {
    TextLayout l = e.layout(c.text, c.width);
    EXPECT_EQ(line_texts(l, c.text), c.lines) << c.text;
    std::vector<BreakReason> reasons;
    for (const LineRecord& line : l.lines) reasons.push_back(line.break_reason);
    EXPECT_EQ(reasons, c.reasons) << c.text;
  }
}

TEST(LineBreak, TrailingNewlineGivesAnEmptyLineWithMetrics) {
  LineEngine e;
  TextLayout l = e.layout("a\n", 1000);
  ASSERT_EQ(l.lines.size(), 2u);
  const LineRecord& last = l.lines[1];
  // Start and end both equal the text's length, so the line after the break is an empty range that
  // lies behind the line feed.
  EXPECT_EQ(last.text_start, 2u);
  EXPECT_EQ(last.text_end, 2u);
  // The record still reports a full line's height. Leaving it out happens in the layout's total,
  // not in the line.
  EXPECT_NEAR(last.height, l.lines[0].height, 1e-4);
  ASSERT_EQ(last.item_end - last.item_start, 1u) << "an empty run item carries the metrics";
  EXPECT_NEAR(l.height, l.lines[0].height, 1e-4) << "the empty last line adds no height";
}

// Only the empty line after a final break adds no height; a last line that holds a box, and the
// one line of an empty text, count.
TEST(LineBreak, LastLineHeights) {
  LineEngine e;
  const float line = e.layout("a", 1000).lines.at(0).height;
  auto boxed = [&](std::string text, uint64_t at) {
    StyleBuilder b = e.builder(std::move(text));
    InlineBox box;
    // The position is a byte offset. In "ab\n" a box at 3 comes after the line feed and so lands
    // on the second line.
    box.position = at;
    box.width = 12;
    box.height = 20;
    b.boxes.push_back(box);
    return b;
  };
  struct Case {
    const char* name;
    StyleBuilder builder;
    size_t lines;
    size_t counted;      // lines whose heights make the layout's height
    float last_at_least;  // the last counted line's least height
  };
  const Case cases[] = {
      {"one box, no text", boxed("", 0), 1, 1, 20},
      {"a box after a final break", boxed("ab\n", 3), 2, 2, 20},
      {"an empty text", e.builder(""), 1, 1, line},
      {"a final break alone", e.builder("ab\n"), 2, 1, line},
  };
  for (const Case& c : cases) {
    TextLayout l = e.layout(c.builder, 1000);
    ASSERT_EQ(l.lines.size(), c.lines) << c.name;
    double sum = 0;
    for (size_t i = 0; i < c.counted; ++i) sum += l.lines[i].height;
    // For "a final break alone" there are two lines but one is counted, so the total must equal
    // the first line's height.
    EXPECT_NEAR(l.height, sum, 1e-3) << c.name;
    // A lower bound, since the text metrics of the line may make it taller than the box's 20.
    EXPECT_GE(l.lines[c.counted - 1].height, c.last_at_least - 1e-3f) << c.name;
  }
}

TEST(LineBreak, OverflowWrapBreaksInsideWords) {
  LineEngine e;
  const float a3 = e.advance("aaa");
  StyleBuilder b = e.builder("aaaaaaa");
  StyleProps v;
  // Without this style a word that is too long stays whole, as "aaaaaaaa" does in the table above.
  // With it, seven letters at a width of three split into 3, 3 and 1.
  v.overflow_wrap = 1;
  b.push(StyleProp::OverflowWrap, v);
  TextLayout l = e.layout(b, a3 + 0.01f);
  EXPECT_EQ(line_texts(l, "aaaaaaa"), (Lines{"aaa", "aaa", "a"}));
  // Forced tells a break inside a word from a Wrap at an ordinary opportunity.
  EXPECT_EQ(l.lines[0].break_reason, BreakReason::Forced);
  EXPECT_EQ(l.lines[2].break_reason, BreakReason::End);
}

TEST(LineBreak, NoWrapKeepsItsOpportunities) {
  LineEngine e;
  const float a3 = e.advance("aaa");
  StyleBuilder b = e.builder("aa aa aa");
  StyleProps v;
  v.no_wrap = 1;
  // The span covers bytes 0 to 2, "aa ", which rules out the break at byte 3. The next
  // opportunity, at byte 6, lies outside the span, so the first line takes "aa aa " although that
  // is wider than the limit.
  b.push(StyleProp::NoWrap, v, 0, 3);
  TextLayout l = e.layout(b, a3);
  EXPECT_EQ(line_texts(l, "aa aa aa"), (Lines{"aa aa ", "aa"}));
}

TEST(LineBreak, Justify) {
  LineEngine e;
  const std::string text = "aa aa aa aa aa";
  // Four words fit and the fifth does not, which leaves three inner spaces and one trailing space
  // on the first line.
  const float width = e.advance("aa aa aa aa") + 2.0f;
  TextLayout l = e.layout(text, width, 5);
  ASSERT_EQ(l.lines.size(), 2u);
  const LineRecord& first = l.lines[0];
  EXPECT_EQ(first.spaces, 3u);
  // The trailing space is added back because it hangs. The advance is four words plus that space,
  // so the free room comes to 2, and each inner space gets 2 / 3.
  const float free = width - first.advance + first.trailing_whitespace;
  EXPECT_NEAR(first.justify_extra, free / 3.0f, 1e-4);
  EXPECT_EQ(l.lines[1].justify_extra, 0.0f) << "the last line is never justified";
  EXPECT_EQ(l.lines[1].offset, 0.0f);

  TextLayout centred = e.layout(text, width, 3);
  // The last line has no trailing whitespace, so half of the plain difference is its offset.
  EXPECT_NEAR(centred.lines[1].offset, (width - centred.lines[1].advance) * 0.5f, 1e-3);
  TextLayout right = e.layout(text, width, 4);
  EXPECT_NEAR(right.lines[0].offset, free, 1e-3) << "hanging whitespace passes the right edge";
}

TEST(LineBreak, AlignLinesRightToLeft) {
  TextLayout l;
  l.base_rtl = 1;
  LineRecord line;
  line.start_x = 0, line.end_x = 100, line.advance = 60, line.trailing_whitespace = 4;
  line.break_reason = BreakReason::Wrap;
  l.lines = {line};
  align_lines(l, 3);
  // The visible part is 60 - 4 = 56 wide, which leaves 44 free. Trailing whitespace lies on the
  // left in right-to-left text, so the line starts 4 further left: 22 - 4 = 18.
  EXPECT_NEAR(l.lines[0].offset, -4 + 44 * 0.5f, 1e-5);
  // The offset is computed afresh, not added to the previous one. Alignment 0 means the right edge
  // here: 40 + 60 = 100.
  align_lines(l, 0);
  EXPECT_NEAR(l.lines[0].offset, -4 + 44, 1e-5);
  l.lines[0].advance = 120;
  align_lines(l, 0);
  // The offset is -20, so the line runs from -20 to 100: it keeps its right edge and overflows on
  // the left.
  EXPECT_NEAR(l.lines[0].offset, (100 - 120 + 4) - 4, 1e-5) << "overflowing right-to-left line";
}

TEST(LineBreak, PreservedSpacesHangOnlyAsFarAsTheyOverflow) {
  LineEngine e;
  const std::string text = "ab      \nc";
  const float ab = e.advance("ab");
  const float spaces = e.advance("ab      ") - ab;
  StyleBuilder b = e.builder(text);
  StyleProps v;
  v.white_space = 1;
  b.push(StyleProp::WhiteSpace, v);
  // Three units short of holding all six spaces, so exactly 3 of their advance passes the edge
  // before the line feed.
  const float width = ab + spaces - 3.0f;
  TextLayout l = e.layout(b, width);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[0].break_reason, BreakReason::Newline);
  EXPECT_NEAR(l.lines[0].trailing_whitespace, 3.0f, 0.01);

  TextLayout normal = e.layout(text, width);
  EXPECT_NEAR(normal.lines[0].trailing_whitespace, spaces, 0.01) << "ordinary spaces hang whole";

  // At a wrap, preserved spaces hang whole however far they overflow.
  StyleBuilder wrapped = e.builder("ab      cd");
  wrapped.push(StyleProp::WhiteSpace, v);
  TextLayout w = e.layout(wrapped, width);
  ASSERT_EQ(w.lines.size(), 2u);
  EXPECT_EQ(w.lines[0].break_reason, BreakReason::Wrap);
  EXPECT_NEAR(w.lines[0].trailing_whitespace, spaces, 0.01);
}

TEST(LineBreak, Indents) {
  LineEngine e;
  const std::string text = "aa aa aa\naa aa aa";
  // After an indent of 5 there is still 1 unit to spare beside "aa aa", so both paragraphs break
  // after their second word whether or not a line is indented. That gives four lines in each row.
  const float width = e.advance("aa aa") + 6.0f;
  struct Case {
    uint8_t each_line, hanging;
    std::vector<float> indents;
  };
  const Case cases[] = {
      {0, 0, {5, 0, 0, 0}},
      {1, 0, {5, 0, 5, 0}},
      {0, 1, {0, 5, 5, 5}},
      {1, 1, {0, 5, 0, 5}},
  };
  for (const Case& c : cases) {
    StyleBuilder b = e.builder(text);
    b.indent = 5;
    b.indent_each_line = c.each_line;
    b.indent_hanging = c.hanging;
    TextLayout l = e.layout(b, width);
    ASSERT_EQ(l.lines.size(), 4u) << int(c.each_line) << int(c.hanging);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(l.lines[i].indent, c.indents[i]) << int(c.each_line) << int(c.hanging) << " line " << i;
      EXPECT_EQ(l.lines[i].offset, c.indents[i]) << "start alignment offsets by the indent";
      EXPECT_NEAR(l.lines[i].max_advance, width - c.indents[i], 1e-4);
    }
  }
}

TEST(LineBreak, InlineBoxes) {
  LineEngine e;
  const float a2 = e.advance("aa");
  auto with_box = [&](std::string text, uint64_t at, float w) {
    StyleBuilder b = e.builder(std::move(text));
    InlineBox box;
    box.position = at;
    box.width = w;
    box.height = 8;
    b.boxes.push_back(box);
    return b;
  };
  {
    // The box is wider than the whole line, and moving it on would gain nothing, so it is placed
    // on the empty line and the line ends there.
    TextLayout l = e.layout(with_box("aa", 0, 50), 20);
    ASSERT_GE(l.lines.size(), 2u);
    EXPECT_EQ(l.lines[0].break_reason, BreakReason::Forced) << "an oversized box on an empty line";
    EXPECT_EQ(l.line_items[l.lines[0].item_start].kind, 1);
    EXPECT_EQ(l.lines[0].text_start, 0u) << "a line of boxes sits at its box's position";
    EXPECT_EQ(l.lines[0].text_end, 0u);
  }
  {
    // The letters take all but 1 unit of the width. The box would fit on a line of its own, so
    // this is an ordinary wrap and not a forced break.
    TextLayout l = e.layout(with_box("aa", 2, a2), a2 + 1);
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(l.lines[0].break_reason, BreakReason::Wrap) << "the box moves to the next line";
    EXPECT_EQ(l.line_items[l.lines[1].item_start].kind, 1);
  }
}

TEST(LineBreak, RightToLeftItemsAreReordered) {
  LineEngine e;
  const std::string text = "ab \u05d0\u05d1 cd";
  TextLayout l = e.layout(text, 1000);
  ASSERT_EQ(l.lines.size(), 1u);
  std::vector<uint8_t> levels;
  // Items are read in the order the line stores them, so the first and last are the Latin words at
  // level 0, with the Hebrew between them.
  for (uint64_t i = l.lines[0].item_start; i < l.lines[0].item_end; ++i) levels.push_back(l.line_items[i].level);
  ASSERT_GE(levels.size(), 3u);
  EXPECT_EQ(levels.front(), 0);
  EXPECT_EQ(levels.back(), 0);
}

}  // namespace
}  // namespace text_engine::line_break_test
