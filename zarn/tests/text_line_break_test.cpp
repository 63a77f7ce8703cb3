/*
 * Checks paragraph indents and the placement of inline-object boxes by laying out short texts and
 * reading the finished lines back. The indent tests go from constants per font size and scale, to
 * one paragraph's start and end, to the effect on whole lines. The pill tests first lay out the
 * text without a width limit to measure it, then again with a limit derived from that measure, so
 * they hold no pixel widths of their own. Two helpers turn a layout into box positions per line
 * and find the line that holds a given box.
 */
#include <gtest/gtest.h>

#include <string>

#include "text_engine/src/line/line_items.h"
#include "zarn/src/text/line_break.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/text_state.h"
#include "zarn/tests/text_fixture.h"

namespace zarn::text_line_break_test {
namespace {

using testing::inter_state;

TEST(BlockIndents, Constants) {
  struct Case {
    float size, scale;
    float k, q, s;
  };
  // The code inset already includes the scale, while the quote indent and list step do not. At 13
  // px and scale 2 the inset 20 is used as it stands, but the quote's 14 becomes 28 and the list's
  // 19 becomes 38 in the paragraph indents below.
  const Case cases[] = {{13, 2, 20, 14, 19}, {40, 1, 30, 44, 58}, {14, 1.5f, 17, 15, 20}, {80, 1, 60, 88, 116}};
  for (const Case& c : cases) {
    const IndentConstants k = indent_constants(c.size, c.scale);
    EXPECT_EQ(k.code_inset, c.k) << c.size << " @" << c.scale;
    EXPECT_EQ(k.quote_indent, c.q) << c.size;
    EXPECT_EQ(k.list_step, c.s) << c.size;
  }
  const IndentConstants k = indent_constants(13, 2);
  const BlockIndent indents[] = {{1, 0}, {2, 5}, {3, 0}, {4, 0}, {0, 0}};
  // The entry {2, 5} yields 152, which is four list steps of 38. Only the code paragraph is also
  // indented at its end. The sixth value belongs to paragraph 5, which has no entry in the five
  // indents and so gets none.
  const ParagraphIndent want[] = {{38, 0}, {152, 0}, {28, 0}, {20, 20}, {0, 0}, {0, 0}};
  for (uint64_t p = 0; p < 6; ++p) {
    const ParagraphIndent got = paragraph_indent(k, indents, p, 2);
    EXPECT_EQ(got.start, want[p].start) << p;
    EXPECT_EQ(got.end, want[p].end) << p;
  }
  // Half a pixel rounds away from zero: a quote at 14 px × 1.5 is 22.5 → 23.
  const BlockIndent quote[] = {{3, 0}};
  EXPECT_EQ(paragraph_indent(indent_constants(14, 1.5f), quote, 0, 1.5f).start, 23);
}

TEST(BlockIndents, ShiftLinesAndNarrowThem) {
  TextState s = inter_state();
  const std::string text = "code code code code code code\nplain words in a row here";
  const BlockIndent indents[] = {{4, 0}, {0, 0}};
  TextLayout l = build_text_layout(s, TextLayoutRequest{.text = text, .indents = indents, .max_width = 200.0f});
  // Two paragraphs on at least three lines prove that one of them wrapped, so the loop also sees a
  // continuation line.
  ASSERT_GE(l->lines.size(), 3u);
  EXPECT_EQ(l->lines[0].start_x, 10) << "code inset at 13 px";
  for (const auto& line : l->lines) {
    // The newline is at offset 29, so any line that starts before it belongs to the code
    // paragraph. Its limit is 200 less an inset of 10 on both sides, or 180.
    const bool code = line.text_start < 29;
    EXPECT_EQ(line.start_x, code ? 10 : 0);
    EXPECT_LE(line.advance - line.trailing_whitespace, code ? 180.0f : 200.0f);
  }
  // Wide inset, narrow width: lines get one pixel.
  TextStyle big;
  big.size = 80;
  const BlockIndent code[] = {{4, 0}};
  // At 80 px the two insets of 60 take 120 of the 100 pixels, which would leave a negative width.
  TextLayout tight = build_text_layout(s, TextLayoutRequest{.text = "ab", .indents = code, .style = &big, .max_width = 100.0f});
  EXPECT_EQ(tight->lines[0].end_x - tight->lines[0].start_x, 1.0f);
  // Without a width the indent still shifts the line.
  TextLayout free = build_text_layout(s, TextLayoutRequest{.text = "x", .indents = code, .style = &big});
  EXPECT_EQ(free->lines[0].start_x, 60);
}

// The x (from the line's content start) of each object box on each line.
std::vector<std::vector<std::pair<uint64_t, float>>> boxes_by_line(const TextLayout& l) {
  std::vector<std::vector<std::pair<uint64_t, float>>> out;
  for (uint32_t i = 0; i < l->lines.size(); ++i) {
    // A line without boxes still gets an empty entry, so an index into the result is also the line
    // number.
    out.emplace_back();
    text_engine::LineItemsIter it = text_engine::line_items(*l, i);
    while (auto e = text_engine::line_items_next(it)) {
      if (const auto* b = std::get_if<text_engine::PositionedBox>(&*e)) {
        out.back().emplace_back(b->id, b->x - l->lines[i].start_x - l->lines[i].offset);
      }
    }
  }
  return out;
}

int line_of(const std::vector<std::vector<std::pair<uint64_t, float>>>& lines, uint64_t id) {
  for (size_t i = 0; i < lines.size(); ++i) {
    for (auto [b, x] : lines[i]) {
      if (b == id) return int(i);
    }
  }
  return -1;
}

TEST(PillCorrections, APillThatDoesNotFitMovesWhole) {
  TextState s = inter_state();
  // "words words pill" with the pill over "pill": at this width the pill's content would wrap
  // inside it; the correction moves the whole pill to the next line.
  const std::string text = "aaaa bbbb pillpill";
  std::vector<InlineObject> objects(1);
  objects[0].start = 10;
  objects[0].end = 18;
  TextLayout plain = build_text_layout(s, TextLayoutRequest{.text = text});
  const float to_pill = plain->lines[0].advance;  // a reference width for the whole text
  TextLayout l = build_text_layout(s, TextLayoutRequest{.text = text, .objects = objects, .max_width = to_pill * 0.8f,
                                                         .break_anywhere = true});
  const auto lines = boxes_by_line(l);
  const int open = line_of(lines, object_open_box(0)), close = line_of(lines, object_close_box(0));
  // A missing box gives -1 for both, and the equality below would then hold without any pill.
  ASSERT_GE(open, 0);
  EXPECT_EQ(open, close) << "the pill stays on one line";
  EXPECT_EQ(open, 1);
}

TEST(PillCorrections, TouchingPillsMoveTogether) {
  TextState s = inter_state();
  const std::string text = "aaaa bbbb pillone pilltwo";
  std::vector<InlineObject> objects(2);
  // Ends are exclusive: offset 17 ends the first pill and starts the second, so no text separates
  // them.
  objects[0].start = 10, objects[0].end = 17;
  objects[1].start = 17, objects[1].end = 25;  // the space belongs to the first
  // This measure includes the objects, so the boxes' own widths count in the 85 % limit.
  TextLayout plain = build_text_layout(s, TextLayoutRequest{.text = text, .objects = objects});
  const float full = plain->lines[0].advance;
  TextLayout l = build_text_layout(s, TextLayoutRequest{.text = text, .objects = objects, .max_width = full * 0.85f,
                                                         .break_anywhere = true});
  const auto lines = boxes_by_line(l);
  for (uint64_t id : {object_open_box(0), object_close_box(0), object_open_box(1), object_close_box(1)}) {
    EXPECT_EQ(line_of(lines, id), 1) << id;
  }
}

TEST(PillCorrections, AClosingBoxThatWrappedAloneWidensItsLine) {
  TextState s = inter_state();
  const std::string text = "pillword rest";
  std::vector<InlineObject> objects(1);
  objects[0].start = 0, objects[0].end = 8;
  TextLayout free = build_text_layout(s, TextLayoutRequest{.text = text, .objects = objects});
  const auto unbounded = boxes_by_line(free);
  // The positions are read by index below: the opening box first, then the closing one.
  ASSERT_EQ(unbounded[0].size(), 2u);
  const float close_x = unbounded[0][1].second;
  const float leading = free->boxes[1].width;
  // Room for the pill's content but not for its closing box.
  const float width = close_x + leading / 2;
  TextLayout l = build_text_layout(s, TextLayoutRequest{.text = text, .objects = objects, .max_width = width});
  const auto lines = boxes_by_line(l);
  EXPECT_EQ(line_of(lines, object_open_box(0)), 0);
  EXPECT_EQ(line_of(lines, object_close_box(0)), 0) << "the line was widened for the closing box";
  EXPECT_GT(l->lines[0].end_x - l->lines[0].start_x, width);
}

TEST(PillCorrections, NoWidthMeansOnePass) {
  TextState s = inter_state();
  std::vector<InlineObject> objects(1);
  objects[0].start = 0, objects[0].end = 4;
  TextLayout l = build_text_layout(s, TextLayoutRequest{.text = "pill and text", .objects = objects});
  EXPECT_EQ(l->lines.size(), 1u);
}

}  // namespace
}  // namespace zarn::text_line_break_test
