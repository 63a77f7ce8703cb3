/*
 * Checks how an element's text is split at line feeds into paragraphs with a layout each, and how
 * those layouts are stacked and reused. Most tests call paragraphs_layout with a fresh text state
 * and read the resulting set through the paragraphs helper; several pass an earlier result back in
 * and compare handles and the state's build counter to see what was shaped again. The later tests
 * cover geometry over a finished set: selection boxes, carets, vertical moves, and the mapping
 * between element offsets and layout offsets. All offsets are UTF-8 byte offsets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "text_engine/src/line/range_rects.h"
#include "zarn/src/text/paragraph_geometry.h"
#include "zarn/src/text/paragraphs.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/text_state.h"
#include "zarn/tests/text_fixture.h"

namespace zarn::text_paragraphs_test {
namespace {

using testing::inter_state;

// An element text that qualifies for paragraph mode.
ElementText element(std::string_view text) {
  ElementText t;
  t.text = text;
  t.direction_mode = 2;
  t.wrap = true;
  return t;
}

// Unwraps the variant to the paragraph set. When the layout is of the other kind or the handle is
// null, it records a failure and returns a shared empty set, so the size checks that follow fail
// cleanly without a null being dereferenced.
const TextParagraphs& paragraphs(const ElementTextLayout& l) {
  const ParagraphsHandle* h = std::get_if<ParagraphsHandle>(&l);
  EXPECT_TRUE(h && *h) << "a paragraph set";
  static const TextParagraphs none;
  return h && *h ? **h : none;
}

// An entry's range is half open and leaves out the line feed that ended the paragraph.
std::string layout_text_of(const TextParagraphs& set, size_t i, std::string_view text) {
  const ParagraphEntry& e = set.entries[i];
  return std::string(text.substr(e.start, e.end - e.start));
}

TEST(Paragraphs, SplitsAtLineFeedsOnly) {
  TextState s = inter_state();
  // Text without a line feed stays a plain TextLayout; the set is used from two paragraphs on, or
  // when inline objects are present, as a later test shows.
  EXPECT_TRUE(std::holds_alternative<TextLayout>(paragraphs_layout(s, element("abc"), true, 200.0f, {}, nullptr, 2.0f)));

  ElementTextLayout two = paragraphs_layout(s, element("abc\n"), true, 200.0f, {}, nullptr, 2.0f);
  const TextParagraphs& set = paragraphs(two);
  ASSERT_EQ(set.entries.size(), 2u);
  EXPECT_EQ(set.entries[1].start, set.entries[1].end);
  // 1.25 times the 13 pt size times scale 2 gives 32.5.
  EXPECT_FLOAT_EQ(set.entries[1].height, 1.25f * 13 * 2) << "an empty paragraph is one style line tall";

  // The carriage return stays at the end of its paragraph, and the Unicode line and paragraph
  // separators do not start a new one.
  const std::string crlf = "a\r\nb\u2028c\u2029d";
  const TextParagraphs& set2 = paragraphs(paragraphs_layout(s, element(crlf), true, {}, {}, nullptr, 1.0f));
  ASSERT_EQ(set2.entries.size(), 2u);
  EXPECT_EQ(layout_text_of(set2, 0, crlf), "a\r");
  EXPECT_EQ(layout_text_of(set2, 1, crlf), "b\u2028c\u2029d");

  ElementText outside = element("a\nb");
  // A line feed alone is not enough. Either wrap being off or a false third argument gives one
  // layout for the whole text.
  outside.wrap = false;
  EXPECT_TRUE(std::holds_alternative<TextLayout>(paragraphs_layout(s, outside, true, {}, {}, nullptr, 1.0f)));
  EXPECT_TRUE(std::holds_alternative<TextLayout>(paragraphs_layout(s, element("a\nb"), false, {}, {}, nullptr, 1.0f)));
}

TEST(Paragraphs, EachParagraphTakesItsDirection) {
  TextState s = inter_state();
  struct Case {
    std::string text;
    bool rtl_flag;
    std::vector<uint8_t> directions;
  };
  const Case cases[] = {
      {"مرحبا\n123", false, {1, 1}},        // digits follow the paragraph before
      {"123\nabc", true, {1, 0}},            // the first takes the element's flag
      {"123\nabc", false, {0, 0}},
      {"\u2067abc\u2069 שלום\nx", false, {1, 0}},  // an isolate does not decide
  };
  // The text decides first, by its first strong character outside an isolate. A paragraph without
  // one takes the direction of the paragraph before it, and the first paragraph falls back on the
  // element's flag. 1 stands for right to left.
  for (const Case& c : cases) {
    ElementText t = element(c.text);
    t.rtl = c.rtl_flag;
    const TextParagraphs& set = paragraphs(paragraphs_layout(s, t, true, {}, {}, nullptr, 1.0f));
    ASSERT_EQ(set.entries.size(), c.directions.size()) << c.text;
    for (size_t i = 0; i < c.directions.size(); ++i) EXPECT_EQ(set.entries[i].direction, c.directions[i]) << c.text;
  }
}

TEST(Paragraphs, AnEditRebuildsOnlyItsParagraph) {
  TextState s = inter_state();
  const std::string a = "first paragraph\nsecond paragraph\nthird paragraph";
  ElementTextLayout before = paragraphs_layout(s, element(a), true, 300.0f, {}, nullptr, 1.0f);
  const uint32_t builds = s.build_count;
  const std::string b = "first paragraph\nsecond Paragraph\nthird paragraph";
  // The earlier set is passed in so that unchanged paragraphs at the front and back can be matched
  // with it. Only the middle one differs, by the case of one letter.
  ElementTextLayout after = paragraphs_layout(s, element(b), true, 300.0f, {}, &before, 1.0f);
  EXPECT_EQ(s.build_count, builds + 1);
  const TextParagraphs& x = paragraphs(before);
  const TextParagraphs& y = paragraphs(after);
  EXPECT_TRUE(x.entries[0].layout.same(y.entries[0].layout));
  EXPECT_FALSE(x.entries[1].layout.same(y.entries[1].layout));
  EXPECT_TRUE(x.entries[2].layout.same(y.entries[2].layout));

  // An inserted paragraph shifts the suffix, whose layouts stay.
  const std::string c = "first paragraph\nnew\nsecond Paragraph\nthird paragraph";
  // Old entries 1 and 2 are now 2 and 3. Their byte offsets and vertical positions changed, but
  // the layouts are the same objects, so these values must not be stored inside a shared layout.
  const TextParagraphs& z = paragraphs(paragraphs_layout(s, element(c), true, 300.0f, {}, &after, 1.0f));
  EXPECT_EQ(s.build_count, builds + 2);
  EXPECT_TRUE(z.entries[2].layout.same(y.entries[1].layout));
  EXPECT_TRUE(z.entries[3].layout.same(y.entries[2].layout));
}

TEST(Paragraphs, AWidthChangeOnlyBreaksLinesAgain) {
  TextState s = inter_state();
  const std::string text = "a paragraph long enough to wrap at a narrow width\nand a second one that wraps too";
  ElementTextLayout wide = paragraphs_layout(s, element(text), true, 400.0f, {}, nullptr, 1.0f);
  const uint32_t builds = s.build_count;
  // Shaping does not depend on the width, so build_count stays put while the lines are broken
  // again. That work must happen on a copy, because the wide set still holds its own layouts.
  ElementTextLayout narrow = paragraphs_layout(s, element(text), true, 90.0f, {}, &wide, 1.0f);
  EXPECT_EQ(s.build_count, builds) << "no paragraph is shaped again";
  const TextParagraphs& w = paragraphs(wide);
  const TextParagraphs& n = paragraphs(narrow);
  EXPECT_NE(w.content_key, 0u);
  EXPECT_EQ(w.content_key, n.content_key);
  EXPECT_GT(n.entries[0].layout->lines.size(), w.entries[0].layout->lines.size());
  EXPECT_EQ(w.entries[0].layout->lines.size(), 1u) << "the wide set is untouched";
  EXPECT_EQ(s.paragraph_cache.size(), 2u) << "both widths stay cached";
  // Back at the first width: a cache hit.
  ElementTextLayout again = paragraphs_layout(s, element(text), true, 400.0f, {}, &narrow, 1.0f);
  // The previous layout passed in is the narrow one, so the identical handle can only come from
  // the cache.
  EXPECT_TRUE(std::get<ParagraphsHandle>(again).same(std::get<ParagraphsHandle>(wide)));
  // Without a previous layout the last set built still serves.
  ElementTextLayout third = paragraphs_layout(s, element(text), true, 150.0f, {}, nullptr, 1.0f);
  EXPECT_EQ(s.build_count, builds);
  EXPECT_EQ(paragraphs(third).entries.size(), 2u);
}

TEST(Paragraphs, AKeyCollisionIsNotReused) {
  TextState s = inter_state();
  // Both texts are seven bytes long with the line feed at byte 3 and carry the same key. Only a
  // comparison of the text itself can tell them apart.
  ElementText a = element("one\ntwo");
  a.key = 99;
  ElementTextLayout x = paragraphs_layout(s, a, true, {}, {}, nullptr, 1.0f);
  ElementText b = element("six\nten");
  b.key = 99;
  ElementTextLayout y = paragraphs_layout(s, b, true, {}, {}, &x, 1.0f);
  EXPECT_FALSE(std::get<ParagraphsHandle>(x).same(std::get<ParagraphsHandle>(y)));
  EXPECT_EQ(paragraphs(y).source, "six\nten");
}

TEST(Paragraphs, ObjectsAreWrappedInIsolationMarks) {
  TextState s = inter_state();
  std::vector<InlineObject> objects(1);
  objects[0].start = 2;
  objects[0].end = 4;
  std::vector<TextSpan> spans(1);
  spans[0].start = 3;
  spans[0].end = 6;
  spans[0].weight = 600.0f;
  ElementText t = element("abcdef");
  t.objects = objects;
  t.spans = spans;
  // The object makes this a paragraph set even though the text has no line feed.
  const TextParagraphs& set = paragraphs(paragraphs_layout(s, t, true, {}, {}, nullptr, 1.0f));
  ASSERT_EQ(set.entries.size(), 1u);
  const ParagraphEntry& e = set.entries[0];
  // Each isolation mark is three bytes in UTF-8, so six bytes of text become 6 + 3 + 3 = 12.
  EXPECT_EQ(e.layout->text_len, 12u) << "ab U+2068 cd U+2069 ef";
  ASSERT_EQ(e.objects.size(), 1u);
  EXPECT_EQ(e.objects[0], (std::pair<uint32_t, uint32_t>{2, 4}));
  // Boxes at the object's content edges inside the marks.
  ASSERT_EQ(e.layout->boxes.size(), 2u);
  // The layout text has a and b at 0 and 1, the open mark at 2 to 4, c and d at 5 and 6, the close
  // mark at 7 to 9, then e and f. The object's content is therefore [5, 7).
  EXPECT_EQ(e.layout->boxes[0].position, 5u);
  EXPECT_EQ(e.layout->boxes[1].position, 7u);
  // The span [3, 6) became [6, 12): its brush styles the bytes from 'd' on.
  bool styled_d = false;
  for (const auto& c : e.layout->data.chars) {
    // Brush numbers are the span's list index plus one, so 1 means the first span. If no character
    // started at offset 6 the flag would stay false and the test would fail.
    if (c.offset == 6) styled_d = e.layout->styles[c.style].brush == 1;
  }
  EXPECT_TRUE(styled_d);
}

TEST(Paragraphs, OffsetsAreWholeAndHeightIsTheSum) {
  TextState s = inter_state();
  TextStyle style;
  style.line_height = 10.3f;
  ElementText t = element("a\nb\nc");
  t.style = &style;
  const TextParagraphs& set = paragraphs(paragraphs_layout(s, t, true, {}, {}, nullptr, 1.0f));
  ASSERT_EQ(set.entries.size(), 3u);
  EXPECT_EQ(set.entries[1].y, std::round(set.entries[0].height));
  // Each offset is rounded from the unrounded sum, so errors do not add up: 10.3 + 10.3 = 20.6
  // gives 21, where adding two rounded heights would give 20.
  EXPECT_EQ(set.entries[2].y, std::round(set.entries[0].height + set.entries[1].height));
  EXPECT_NEAR(set.height, 3 * 10.3f, 1e-4);
  EXPECT_GT(set.break_width, 0);
}

// Geometry over "ab\ncd": the selection b…c crosses the break.
struct TwoParagraphs : ::testing::Test {
  // Members are initialised in this order, which matters: layout is built with s, and set refers
  // to the set that layout holds.
  TextState s = inter_state();
  ElementTextLayout layout = paragraphs_layout(s, element("ab\ncd"), true, 200.0f, {}, nullptr, 1.0f);
  const TextParagraphs& set = paragraphs(layout);
};

TEST_F(TwoParagraphs, SelectionShowsTheBreak) {
  // Bytes 1 to 4 are b, the line feed and c. The result has one box per paragraph, and the first
  // is widened by break_width to show that the line feed is selected.
  const std::vector<RangeRect> r = paragraphs_range_rects(layout, 1, 4, true);
  ASSERT_EQ(r.size(), 2u);
  const auto b = text_engine::layout_range_rects(*set.entries[0].layout, 1, 2, true);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_DOUBLE_EQ(r[0].x0, b[0].x0);
  EXPECT_NEAR(r[0].x1, b[0].x1 + set.break_width, 1e-4);
  const auto c = text_engine::layout_range_rects(*set.entries[1].layout, 0, 1, true);
  // Each paragraph's layout starts at its own zero, so c is byte 0 there and its box must be moved
  // down by the entry's y.
  EXPECT_DOUBLE_EQ(r[1].y0, c[0].y0 + set.entries[1].y);
  EXPECT_EQ(set.entries[1].y, std::round(set.entries[0].height));
  EXPECT_NEAR(r[1].baseline, set.entries[1].layout->lines[0].baseline + set.entries[1].y, 1e-4);

  EXPECT_EQ(paragraphs_range_rects(layout, 1, 2, true).size(), 1u) << "ending at the paragraph's end: no break";
  const auto past = paragraphs_range_rects(layout, 1, 3, true);
  ASSERT_EQ(past.size(), 1u);
  EXPECT_NEAR(past[0].x1, b[0].x1 + set.break_width, 1e-4) << "ending after the line feed: the break";
  const auto tail = paragraphs_range_rects(layout, 3, 5, true);
  ASSERT_EQ(tail.size(), 1u) << "the last paragraph has no break";
  EXPECT_TRUE(paragraphs_range_rects(layout, 3, 3, true).empty());
}

TEST_F(TwoParagraphs, CaretsAndVerticalMoves) {
  // An offset past the end is clamped to the end of the text, here 5.
  const auto end = paragraphs_caret_rect(layout, 99, false, 1.0f);
  const auto last = paragraphs_caret_rect(layout, 5, false, 1.0f);
  EXPECT_DOUBLE_EQ(end.x0, last.x0);
  EXPECT_DOUBLE_EQ(end.y0, last.y0);
  EXPECT_GE(last.y0, set.entries[1].y - 1e-4);

  auto down = paragraphs_caret_vertical(layout, 1, true, false, 0);
  ASSERT_TRUE(down);
  // Offset 1 lies between a and b, and the same column on the second line is offset 4, between c
  // and d. The result also carries the goal column for the next move.
  EXPECT_EQ(down->first, 4u) << "below b is d";
  // The two ends differ: moving down from the last line gives no result, while moving up from the
  // first line goes to the start of the text.
  EXPECT_FALSE(paragraphs_caret_vertical(layout, 4, true, false, 0)) << "nothing below the last line";
  auto up = paragraphs_caret_vertical(layout, 1, false, false, 0);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->first, 0u);
  // The true before the last argument makes the move use the goal column returned by the step
  // down.
  auto back = paragraphs_caret_vertical(layout, down->first, false, true, down->second);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->first, 1u) << "the goal column is kept";
}

TEST(ParagraphGeometry, RightToLeftBreakAndEmptyCaret) {
  TextState s = inter_state();
  const std::string text = "שלום\n\nעוד";
  ElementTextLayout layout = paragraphs_layout(s, element(text), true, 300.0f, {}, nullptr, 1.0f);
  const TextParagraphs& set = paragraphs(layout);
  ASSERT_EQ(set.entries.size(), 3u);
  // The four Hebrew letters take bytes 0 to 8, so a range ending at 9 includes the first line feed
  // and its break box.
  const auto r = paragraphs_range_rects(layout, 0, 9, true);
  ASSERT_GE(r.size(), 1u);
  const auto plain = text_engine::layout_range_rects(*set.entries[0].layout, 0, 8, true);
  double min_x0 = 1e9;
  // A range can come back as several boxes, so the leftmost edge is searched for instead of
  // assuming an order.
  for (const auto& p : plain) min_x0 = std::min(min_x0, p.x0);
  EXPECT_NEAR(r[0].x0, min_x0 - set.break_width, 1e-4) << "the break box is on the left";
  const auto caret = paragraphs_caret_rect(layout, 9, false, 2.0f);
  // The empty paragraph takes its direction from the Hebrew one above it. The caret's right side
  // meets the 300 wide edge, so with width 2 it starts at 298.
  EXPECT_DOUBLE_EQ(caret.x0, 298.0) << "an empty right-to-left paragraph puts its caret at the right";
  EXPECT_DOUBLE_EQ(caret.y0, set.entries[1].y);
}

TEST(ParagraphGeometry, OffsetsMapAroundObjects) {
  const std::pair<uint32_t, uint32_t> objects[] = {{2, 4}};
  const ParagraphView v{objects, 10, 16, 0, nullptr, 0, false};
  // Element offsets 10..16 over "ab[cd]ef": after the open mark inside, after the close mark at the end.
  const uint64_t to_layout[] = {0, 1, 2, 6, 10, 11, 12};
  for (uint64_t p = 10; p <= 16; ++p) EXPECT_EQ(paragraph_layout_offset(v, p), to_layout[p - 10]) << p;
  // Offsets within a mark fall back to the object's nearer edge: 2 to 5 all give 12, and 7 to 10
  // all give 14. Mapping an element offset to the layout and back returns the same offset.
  const uint64_t back[] = {10, 11, 12, 12, 12, 12, 13, 14, 14, 14, 14, 15, 16};
  for (uint64_t r = 0; r <= 12; ++r) EXPECT_EQ(paragraph_element_offset(v, r), back[r]) << r;

  std::vector<RangeRecord> records(3);
  records[0] = RangeRecord{11, 13, 0, {}};
  records[1] = RangeRecord{11, 13, 2, {}};  // absent
  records[2] = RangeRecord{0, 5, 0, {}};    // before the paragraph
  std::vector<RangeRecord> storage;
  const auto local = paragraph_local_spans(v, records, storage);
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(local[0].start, 1u);
  // Offset 13 is inside the object, so the open mark's three bytes are added to 3. The absent
  // record and the one ending before the paragraph are dropped.
  EXPECT_EQ(local[0].end, 6u);
  // A view marked as the whole text needs no translation, so the caller gets its own records back
  // and storage is not used.
  const ParagraphView whole{{}, 0, 0, 0, nullptr, 0, true};
  EXPECT_EQ(paragraph_local_spans(whole, records, storage).data(), records.data()) << "not copied";
}

}  // namespace
}  // namespace zarn::text_paragraphs_test
