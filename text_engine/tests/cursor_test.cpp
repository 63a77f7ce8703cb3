/*
 * Lays out short texts and checks the caret functions over them: byte index to cursor, cursor to
 * rectangle, point to cursor, and moves by character and word. A cursor is a byte index and a
 * flag: true ties it to the text before that byte, false to the text after, which matters where
 * one index has two places on screen. Expected x positions are measured with the same engine's
 * advance, so they follow the font. The last test compares two copies of one layout, with and
 * without kept atoms.
 */
#include <gtest/gtest.h>

#include "text_engine/src/line/cursor.h"
#include "text_engine/tests/line_fixture.h"

namespace text_engine::cursor_test {
namespace {

using namespace text_engine::testing;

// Halfway down the line, so that a point test lands on that line and x alone decides the result.
double mid_y(const TextLayout& l, size_t line) { return (l.lines[line].top + l.lines[line].bottom) * 0.5; }

TEST(Cursor, FromByteIndex) {
  LineEngine e;
  // Bytes: a is 0, é is 1 and 2, the space is 3, b is 4, and the text ends at 5.
  TextLayout l = e.layout("aé b");
  EXPECT_EQ(cursor_from_byte_index(l, 99, false), (TextCursor{5, true})) << "past the end";
  EXPECT_EQ(cursor_from_byte_index(l, 0, true), (TextCursor{0, false})) << "byte 0 is downstream";
  EXPECT_EQ(cursor_from_byte_index(l, 2, false), (TextCursor{1, false})) << "inside é snaps to its start";
  EXPECT_EQ(cursor_from_byte_index(l, 3, true), (TextCursor{3, true}));
}

TEST(Cursor, InsideALigature) {
  LineEngine e;
  TextLayout l = e.layout("fi");
  ASSERT_EQ(l.data.clusters.size(), 1u) << "DejaVu Sans forms the fi ligature";
  const float lig = l.data.clusters[0].advance;
  EXPECT_EQ(cursor_from_byte_index(l, 1, false), (TextCursor{1, false}));
  const CaretRect r = cursor_geometry(l, TextCursor{1, false}, 1.0);
  // One cluster covers two characters, so the caret between them has no glyph edge to stand on and
  // goes to half the cluster's advance.
  EXPECT_NEAR(r.x0, lig * 0.5, 1e-4);
  EXPECT_NEAR(r.x1, lig * 0.5 + 1.0, 1e-4);
  EXPECT_EQ(cursor_move_right(l, TextCursor{0, false}), (TextCursor{1, true}));
  EXPECT_EQ(cursor_move_right(l, TextCursor{1, true}), (TextCursor{2, true}));
}

TEST(Cursor, AffinityAtASoftWrap) {
  LineEngine e;
  const std::string text = "abc def";
  TextLayout l = e.layout(text, e.advance("abc d"));
  ASSERT_EQ(l.lines.size(), 2u);
  const CaretRect up = cursor_geometry(l, TextCursor{4, true}, 1.0);
  EXPECT_NEAR(up.x0, e.advance("abc "), 0.01) << "the end of the first line";
  EXPECT_NEAR(up.y0, l.lines[0].top, 1e-4);
  const CaretRect down = cursor_geometry(l, TextCursor{4, false}, 1.0);
  EXPECT_NEAR(down.x0, 0.0, 1e-4) << "the start of the next";
  EXPECT_NEAR(down.y0, l.lines[1].top, 1e-4);
  EXPECT_EQ(cursor_move_right(l, TextCursor{4, true}), (TextCursor{4, false})) << "only the affinity flips";
  EXPECT_EQ(cursor_move_left(l, TextCursor{4, false}), (TextCursor{4, true}));
  EXPECT_EQ(cursor_move_right(l, TextCursor{4, false}), (TextCursor{5, true}));
  EXPECT_EQ(cursor_move_left(l, TextCursor{4, true}), (TextCursor{3, false}));
}

TEST(Cursor, MovesThroughText) {
  LineEngine e;
  TextLayout l = e.layout("ab\ncd");
  std::vector<TextCursor> rights;
  TextCursor c{0, false};
  // Each move starts from the result of the last. The line feed at byte 2 is one step, from 2 to
  // 3, and at the end, 5, further moves change nothing.
  for (int i = 0; i < 7; ++i) rights.push_back(c = cursor_move_right(l, c));
  EXPECT_EQ(rights, (std::vector<TextCursor>{{1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {5, true},
                                             {5, true}}));
  const CaretRect after_break = cursor_geometry(l, TextCursor{3, true}, 1.0);
  EXPECT_NEAR(after_break.y0, l.lines[1].top, 1e-4) << "after a line feed the caret is on the next line";
  EXPECT_NEAR(after_break.x0, 0.0, 1e-4);
  std::vector<TextCursor> lefts;
  // The walk back begins at the {5, true} left in c. Moves to the left arrive with the flag false,
  // where those to the right arrived with true.
  for (int i = 0; i < 6; ++i) lefts.push_back(c = cursor_move_left(l, c));
  EXPECT_EQ(lefts, (std::vector<TextCursor>{{4, false}, {3, false}, {2, false}, {1, false}, {0, false}, {0, false}}));
}

TEST(Cursor, EndOfATextEndingInALineFeed) {
  LineEngine e;
  // The line feed opens a second line with no characters in it, yet the caret and the hit test
  // must still find a place there.
  TextLayout l = e.layout("a\n");
  ASSERT_EQ(l.lines.size(), 2u);
  const TextCursor end = cursor_move_right(l, TextCursor{1, false});
  EXPECT_EQ(end, (TextCursor{2, true}));
  const CaretRect r = cursor_geometry(l, end, 1.0);
  EXPECT_NEAR(r.y0, l.lines[1].top, 1e-4) << "the caret starts the empty last line";
  EXPECT_NEAR(r.x0, 0.0, 1e-4);
  EXPECT_EQ(cursor_from_point(l, 5, l.lines[1].top + 1), (TextCursor{2, false}));
}

TEST(Cursor, RightToLeftMoves) {
  LineEngine e;
  const std::string text = "\u05d0\u05d1\u05d2";  // three Hebrew letters, two bytes each
  TextLayout l = e.layout(text);
  ASSERT_EQ(l.base_rtl, 1);
  // In a right-to-left line a move to the right lowers the index: from byte 2, right gives 0 and
  // left gives 4, each letter being two bytes.
  EXPECT_EQ(cursor_move_right(l, TextCursor{2, false}), (TextCursor{0, false})) << "toward the text's start";
  EXPECT_EQ(cursor_move_left(l, TextCursor{2, false}), (TextCursor{4, true}));
  // The first letter is the rightmost one on screen.
  const CaretRect start = cursor_geometry(l, TextCursor{0, false}, 1.0);
  const CaretRect end = cursor_geometry(l, TextCursor{6, true}, 1.0);
  EXPECT_GT(start.x0, end.x0);
  EXPECT_EQ(cursor_from_point(l, -100, mid_y(l, 0)), (TextCursor{6, true})) << "left of a right-to-left line";
}

TEST(Cursor, FromPoint) {
  LineEngine e;
  const std::string text = "ab\ncd";
  TextLayout l = e.layout(text);
  const float a = e.advance("a"), ab = e.advance("ab");
  struct Case {
    double x, y;
    TextCursor want;
  };
  const Case cases[] = {
      {-5, -5, {0, false}},                      // above and left
      {1000, 1000, {5, true}},                   // below and right: the last line's end
      {a * 0.25, mid_y(l, 0), {0, false}},       // left half of a
      {a * 0.75, mid_y(l, 0), {1, true}},        // right half of a
      {ab + 50, mid_y(l, 0), {2, false}},        // right of a line ended by a line feed
      {a * 0.75, mid_y(l, 1), {4, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cursor_from_point(l, c.x, c.y), c.want) << c.x << "," << c.y;
  }
  // A layout with no lines has nothing to hit, so the answer falls back to the text's length.
  TextLayout none;
  none.text_len = 3;
  EXPECT_EQ(cursor_from_point(none, 1, 1), (TextCursor{3, false}));
}

TEST(Cursor, WordMoves) {
  LineEngine e;
  TextLayout l = e.layout("ab cd");
  TextCursor c{0, false};
  // Words are ab at 0 to 2 and cd at 3 to 5. Moves to the right stop at word ends, 2 then 5, and
  // moves to the left at word starts, 3 then 0.
  c = caret_move(l, c, CaretMotion::WordRight, 1);
  EXPECT_EQ(c.index, 2u) << "the end of the first word";
  c = caret_move(l, c, CaretMotion::WordRight, 1);
  EXPECT_EQ(c.index, 5u) << "the end of the second";
  EXPECT_EQ(caret_move(l, c, CaretMotion::WordRight, 3), c) << "the text's end stops the walk";
  c = caret_move(l, c, CaretMotion::WordLeft, 1);
  EXPECT_EQ(c.index, 3u);
  c = caret_move(l, c, CaretMotion::WordLeft, 1);
  EXPECT_EQ(c.index, 0u);
  // The last argument counts steps: three single moves from 0 reach 3.
  EXPECT_EQ(caret_move(l, TextCursor{0, false}, CaretMotion::Right, 3), (TextCursor{3, true}));
}

TEST(Cursor, BoxesThatStandForText) {
  LineEngine e;
  StyleBuilder b = e.builder("ab");
  InlineBox pill;
  pill.id = kBoxIsText | 1;
  // The box sits between a and b: a ends at x = a, the box fills a to a + 5, and b starts there.
  pill.position = 1;
  pill.width = 5;
  b.boxes.push_back(pill);
  TextLayout l = e.layout(b);
  const float a = e.advance("a");
  const CaretRect r = cursor_geometry(l, TextCursor{1, true}, 1.0);
  EXPECT_NEAR(r.x0, a + 5, 0.01) << "the caret goes to the box's right edge";
  EXPECT_EQ(cursor_from_point(l, a + 2, mid_y(l, 0)), (TextCursor{1, true})) << "affinity from the id";
  // Just past the box, in the left half of b: the same byte 1, but now tied to the text after it.
  EXPECT_EQ(cursor_from_point(l, a + 5.2, mid_y(l, 0)), (TextCursor{1, false}));
}

TEST(Cursor, MaskedHitTest) {
  LineEngine e;
  const std::string bullets = "\u2022\u2022\u2022";
  TextLayout l = e.layout(bullets);
  // A bullet is three bytes in UTF-8, so a point just past two of them hits byte 6 of the
  // displayed text.
  const float two = e.advance("\u2022\u2022");
  HitTestInput in;
  in.x = two + 0.1;
  in.y = 5;
  EXPECT_EQ(text_hit_test(l, in), 6u);
  // As many characters as there are bullets, but of one, two and one bytes. Two characters in is
  // byte 3, and the end is byte 4, so the result is an offset into this text and not into the
  // bullets.
  const std::string real = "a\u00e9!";
  in.masked_real_text = real;
  EXPECT_EQ(text_hit_test(l, in), 3u) << "two characters into the real text";
  in.x = 1000;
  EXPECT_EQ(text_hit_test(l, in), 4u);
}

}  // namespace
}  // namespace text_engine::cursor_test

namespace text_engine::cursor_test {
namespace {

using namespace text_engine::testing;

// The kept atoms answer every query as atoms rebuilt per call would; word moves across the
// direction changes end (they once circled for ever at the start of " def").
TEST(Cursor, KeptAtomsAnswerAsRebuiltOnes) {
  LineEngine e;
  // Mixes both directions, a line feed and the letters of a ligature, so that visual order and
  // byte order part ways.
  const std::string text = "abc שלום עולם def, ghi\njkl office";
  TextLayout kept = e.layout(text, 60.0f);
  // Without kept atoms here, both layouts would take the same path and the comparison would prove
  // nothing.
  ASSERT_TRUE(kept.atoms_ready);
  TextLayout rebuilt = kept;
  rebuilt.atoms.clear();
  // The flag has to fall along with the array, or the copy would claim that its empty atoms are
  // ready.
  rebuilt.atoms_ready = false;
  // Every byte is tried, the text's end and the bytes inside the Hebrew letters included.
  for (uint64_t i = 0; i <= text.size(); ++i) {
    const auto a = cluster_at_byte_index(kept, i), b = cluster_at_byte_index(rebuilt, i);
    ASSERT_EQ(a.has_value(), b.has_value()) << i;
    if (a) {
      EXPECT_EQ(a->byte_start, b->byte_start) << i;
      EXPECT_EQ(a->byte_end, b->byte_end) << i;
      const auto na = next_visual_atom(*a), nb = next_visual_atom(*b);
      ASSERT_EQ(na.has_value(), nb.has_value()) << i;
      if (na) {
        EXPECT_EQ(na->byte_start, nb->byte_start) << i;
      }
      const auto pa = previous_visual_atom(*a), pb = previous_visual_atom(*b);
      ASSERT_EQ(pa.has_value(), pb.has_value()) << i;
      if (pa) {
        EXPECT_EQ(pa->byte_start, pb->byte_start) << i;
      }
    }
    // Both flags are tried, since at a wrap or a change of direction they can give different
    // places.
    for (bool up : {false, true}) {
      const TextCursor c = cursor_from_byte_index(kept, i, up);
      EXPECT_EQ(c, cursor_from_byte_index(rebuilt, i, up)) << i;
      EXPECT_EQ(cursor_geometry(kept, c, 1).x0, cursor_geometry(rebuilt, c, 1).x0) << i;
      for (CaretMotion m : {CaretMotion::Left, CaretMotion::Right, CaretMotion::WordLeft, CaretMotion::WordRight}) {
        EXPECT_EQ(caret_move(kept, c, m, 1), caret_move(rebuilt, c, m, 1)) << i << " motion " << int(m);
      }
    }
  }
  for (uint32_t line = 0; line < kept.lines.size(); ++line) {
    LineItemsIter x = line_items(kept, line), y = line_items(rebuilt, line);
    // Both iterators advance in step and must run out together; the check before the break catches
    // one that ends early.
    for (;;) {
      auto ex = line_items_next(x), ey = line_items_next(y);
      ASSERT_EQ(ex.has_value(), ey.has_value());
      if (!ex) break;
      if (const auto* gx = std::get_if<GlyphRunView>(&*ex)) {
        const auto* gy = std::get_if<GlyphRunView>(&*ey);
        ASSERT_TRUE(gy);
        // Compared exactly, with no tolerance: both layouts hold the same glyph data, so their
        // sums should not differ even in the last bit.
        EXPECT_EQ(gx->x, gy->x);
        EXPECT_EQ(gx->advance, gy->advance);
      }
    }
  }
}

}  // namespace
}  // namespace text_engine::cursor_test
