// The boxes laid under and over a text's glyphs: span backgrounds merged across touching runs,
// underlines that end on whole pixels, strike-through lines and their colours, pills around
// inline objects (also when they wrap), inline picture places, and the quad of an atlas icon.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "text_engine/src/line/line_items.h"
#include "text_engine/src/line/range_rects.h"
#include "zarn/src/runtime/paint/icon_instance.h"
#include "zarn/src/runtime/paint/text_boxes.h"
#include "zarn/src/text/paragraphs.h"
#include "zarn/tests/text_fixture.h"

namespace zarn::paint_text_boxes_test {
namespace {

constexpr TextColor kRed{1, 0, 0, 1};
constexpr TextColor kBlue{0, 0, 1, 1};

// Holds everything one layout is made from, so that the style pointer handed to the layout call
// stays valid as long as the result does. Set text, spans and objects first, then call lay_out.
struct Laid {
  TextState state = testing::inter_state();
  TextStyle style;
  std::string text;
  std::vector<TextSpan> spans;
  std::vector<InlineObject> objects;
  TextLayout layout;

  // Size 14 and line height 20 are set on each call, so the pixel bounds in the tests rest on
  // them. The reference returned looks into `layout`, which the next call assigns anew: read what
  // is needed from one result before laying out again.
  const TextLayoutData& lay_out(std::optional<float> max_width = std::nullopt, float scale = 1) {
    style.size = 14;
    style.line_height = 20;
    ElementText e;
    e.text = text;
    e.spans = spans;
    e.style = &style;
    e.objects = objects;
    e.wrap = max_width.has_value();
    layout = layout_text_content(state, e, max_width, TextAlign::Start, scale);
    return *layout;
  }
};

// The range is in bytes and `end` is outside it: span(0, 4) over "Boxbeams" covers "Boxb", whose
// last byte is 3.
TextSpan span(uint32_t start, uint32_t end) {
  TextSpan s;
  s.start = start;
  s.end = end;
  return s;
}

// x + advance of every glyph run piece of line `line`, in visual order.
std::vector<float> run_rights(const TextLayoutData& l, uint32_t line) {
  std::vector<float> out;
  text_engine::LineItemsIter it = text_engine::line_items(l, line);
  while (std::optional<text_engine::LineElement> e = text_engine::line_items_next(it)) {
    if (const auto* r = std::get_if<text_engine::GlyphRunView>(&*e)) out.push_back(r->x + r->advance);
  }
  return out;
}

TEST(TextSpanBoxes, BackgroundsMergeOnlyWhereOneLookTouches) {
  struct Case {
    const char* what;
    std::vector<TextSpan> spans;
    size_t boxes;
  };
  // In "Boxbeams here" these are "Boxb", "eams" and "here". The first two meet at byte 4; the
  // space at byte 8 keeps the third apart from them.
  TextSpan a = span(0, 4), b = span(4, 8), c = span(9, 13);
  a.background = b.background = c.background = kRed;
  TextSpan blue = b;
  blue.background = kBlue;
  TextSpan plain = span(0, 8);
  plain.color = kBlue;
  const Case cases[] = {
      {"two touching spans of one colour make one box", {a, b}, 1},
      {"touching spans of two colours stay two", {a, blue}, 2},
      {"a word apart they stay two", {a, c}, 2},
      {"spans without a background draw nothing", {plain}, 0},
  };
  for (const Case& k : cases) {
    Laid t;
    t.text = "Boxbeams here";
    t.spans = k.spans;
    const TextLayoutData& l = t.lay_out();
    std::vector<TextBox> boxes;
    text_span_boxes(l, t.spans, {}, 3, 1, 0, 0, boxes);
    ASSERT_EQ(boxes.size(), k.boxes) << k.what;
    if (k.boxes == 1) {
      // The merged box reports the end of the second span, 8 - 1 = 7, not the 3 of the first.
      EXPECT_EQ(boxes[0].last_byte, 7u) << k.what << ": the later run's last byte";
      EXPECT_EQ(boxes[0].x, 0);
    }
    // Both two-box cases get here; a second span that starts at 4 picks out the two colours, since
    // the one a word apart starts at 9 and has a gap before it.
    if (k.boxes == 2 && k.spans[1].start == 4) {
      EXPECT_EQ(boxes[0].x + boxes[0].width, boxes[1].x) << k.what << ": they touch";
      EXPECT_EQ(boxes[0].last_byte, 3u);
    }
    for (const TextBox& bx : boxes) {
      EXPECT_EQ(bx.kind, 0u);
      EXPECT_EQ(bx.radii[0], 3);
      // Cap height above the baseline with room, a little below it, on whole pixels.
      const float base = l.lines[0].baseline;
      EXPECT_LT(bx.y, base - 10);
      EXPECT_GT(bx.y + bx.height, base + 3);
      EXPECT_EQ(bx.y, std::round(bx.y));
    }
  }
}

TEST(TextSpanBoxes, AWrappedSpanGetsABoxPerLineAndOutlinesFromTheLastRecord) {
  Laid t;
  t.text = "one two three four five six seven";
  // Bytes 4 to 26 are "two three four five six", so the last box must end on byte 26 and "seven"
  // stays outside.
  TextSpan all = span(4, 27);
  all.background = kRed;
  all.background_padding = 2;
  t.spans = {all};
  const TextLayoutData& l = t.lay_out(80, 2);
  ASSERT_GE(l.lines.size(), 3u);
  // The third record comes last but has width 0, so it is passed over and the second one applies:
  // 0.5 at scale 2 gives the outline width of 1.0 expected below.
  const OutlineRecord outlines[] = {{{0, 1, 0, 1}, 0, 10, 1.5f}, {{0, 0, 0, 1}, 20, 40, 0.5f}, {{1, 1, 1, 1}, 0, 40, 0}};
  std::vector<TextBox> boxes;
  text_span_boxes(l, t.spans, outlines, 3, 2, 5, 7, boxes);
  ASSERT_GE(boxes.size(), 2u);
  // Lower than any real box, so the first comparison passes.
  float last_y = -1e9f;
  for (const TextBox& b : boxes) {
    EXPECT_GT(b.y, last_y) << "one box per line, top to bottom";
    last_y = b.y;
    EXPECT_EQ(b.kind, 1u);
    EXPECT_EQ(b.outline, (Color{0, 0, 0, 1})) << "the last record with a width wins";
    EXPECT_EQ(b.outline_width, 1.0f) << "its width at the layout's scale";
    // The radius of 3 given to the call, times the scale of 2.
    EXPECT_EQ(b.radii[0], 6);
    EXPECT_LE(b.last_byte, 26u);
  }
  EXPECT_EQ(boxes.back().last_byte, 26u);
  EXPECT_EQ(boxes.front().x, std::round(boxes.front().x));
}

TEST(TextSpanBoxes, UnderlinesEndOnWholePixelsAndOnTheLineEndRoundUp) {
  Laid t;
  t.text = "under lined";
  TextSpan first = span(0, 5), second = span(5, 11);
  first.underline = kRed;
  second.underline = kBlue;
  TextSpan invisible = span(0, 11);
  invisible.underline = TextColor{1, 1, 1, 0};
  t.spans = {first, second};
  const TextLayoutData& l = t.lay_out(std::nullopt, 1.5f);
  std::vector<TextBox> boxes;
  text_span_boxes(l, t.spans, {}, 0, 1.5f, 0, 0, boxes);
  ASSERT_EQ(boxes.size(), 2u);
  // Taken from the layout itself, so the expected edges follow the font's real advances. Two runs
  // are needed, one for each span, because each has its own right edge to check.
  const std::vector<float> rights = run_rights(l, 0);
  ASSERT_EQ(rights.size(), 2u);
  EXPECT_EQ(boxes[0].x + boxes[0].width, std::round(rights[0]));
  // The slack keeps float noise from adding a pixel: a right edge of 50.0005 stays 50, while 50.3
  // becomes 51. The first run is rounded to the nearest pixel instead, so 23.4 ends at 23.
  EXPECT_EQ(boxes[1].x + boxes[1].width, std::ceil(rights[1] - 0.001f)) << "the line's last run rounds up";
  EXPECT_EQ(boxes[1].x, boxes[0].x + boxes[0].width) << "no gap between runs";
  for (const TextBox& b : boxes) {
    EXPECT_EQ(b.height, 1.5f) << "as thick as the scale";
    EXPECT_EQ(b.y, std::round(l.lines[0].baseline + 3));
    EXPECT_EQ(b.radii[0], 0);
  }
  // From here on `l` must not be read, as the next call replaces the layout it refers to.
  t.spans = {invisible};
  const TextLayoutData& l2 = t.lay_out();
  boxes.clear();
  text_span_boxes(l2, t.spans, {}, 0, 1, 0, 0, boxes);
  EXPECT_TRUE(boxes.empty()) << "a transparent underline is not drawn";
}

TEST(TextStrikeBoxes, ColourThicknessAndPieces) {
  Laid t;
  t.text = "strike this text through";
  TextSpan coloured = span(7, 11);
  coloured.color = kBlue;
  t.spans = {coloured, span(12, 16)};
  const TextLayoutData& l = t.lay_out();
  const Color fallback{0.2f, 0.2f, 0.2f, 1};
  struct Case {
    const char* what;
    RangeRecord record;
    size_t boxes;
    Color color;
  };
  // The colour comes from the record if it has one, else from a span that holds the whole range,
  // else from the fallback. Range 5 to 11 ends with the coloured span but starts two bytes before
  // it, so it gets the fallback.
  const Case cases[] = {
      {"an empty range draws nothing", {5, 5, 1, {1, 0, 0, 1}}, 0, {}},
      {"its own colour", {0, 6, 1, {1, 0, 0, 1}}, 1, {1, 0, 0, 1}},
      {"the colour of the span holding it", {7, 11, 0, {}}, 1, {0, 0, 1, 1}},
      {"a span without a colour gives the text's", {12, 16, 0, {}}, 1, fallback},
      {"partly outside the coloured span", {5, 11, 0, {}}, 1, fallback},
  };
  for (const Case& c : cases) {
    std::vector<TextBox> boxes;
    const RangeRecord rs[] = {c.record};
    text_strike_boxes(l, t.spans, rs, fallback, 1, 3, 4, boxes);
    ASSERT_EQ(boxes.size(), c.boxes) << c.what;
    if (c.boxes == 0) continue;
    EXPECT_EQ(boxes[0].fill, c.color) << c.what;
    // Holds for the records with width 0 too: they still draw a line.
    EXPECT_GE(boxes[0].height, 1) << c.what;
    // The 4 is the vertical offset passed to the call, so the baseline has to be moved by it as
    // well.
    EXPECT_LT(boxes[0].y, l.lines[0].baseline + 4) << c.what << ": above the baseline";
    EXPECT_GT(boxes[0].y, l.lines[0].baseline + 4 - 10) << c.what << ": through the lower-case letters";
  }
  // Over a wrapped range: one line per line piece.
  Laid w;
  w.text = "a strike across several short lines";
  const TextLayoutData& wl = w.lay_out(70);
  ASSERT_GE(wl.lines.size(), 3u);
  std::vector<TextBox> boxes;
  const RangeRecord across[] = {{0, uint32_t(w.text.size()), 0, {}}};
  text_strike_boxes(wl, {}, across, fallback, 2, 0, 0, boxes);
  EXPECT_EQ(boxes.size(), wl.lines.size());
  for (const TextBox& b : boxes) EXPECT_GE(b.height, 2) << "at least the scale thick";
}

TEST(TextPillBoxes, APillWrapsLineByLineAndAPictureIsNoPill) {
  Laid t;
  t.text = "Ask about the whole quarterly planning meeting today";
  InlineObject mention;
  mention.start = 4;
  mention.end = 38;  // "about the whole quarterly planning"
  // No IconDesc lives at this address, so nothing may read through the pointer.
  mention.icon = reinterpret_cast<const IconDesc*>(&t);  // only carried through
  t.objects = {mention};
  const TextLayoutData& l = t.lay_out(120);
  std::vector<TextBox> boxes;
  std::vector<PillIconPlacement> icons;
  const Color pill{0.5f, 0.5f, 1, 0.2f};
  text_pill_boxes(l, t.objects, 0, 0, pill, boxes, 14, 1, icons);
  // One box per line the content covers, top to bottom.
  uint32_t covered = 0;
  // Counts the lines that overlap bytes 4 to 37; a line that only touches either end of the range
  // adds 0.
  for (const text_engine::LineRecord& line : l.lines) covered += line.text_start < 38 && line.text_end > 4;
  // Three lines guarantee one between the first and the last, which the checks on boxes[1] need.
  // It also means the search for the first covered line below must find one.
  ASSERT_GE(covered, 3u);
  ASSERT_EQ(boxes.size(), covered);
  for (size_t i = 1; i < boxes.size(); ++i) EXPECT_GT(boxes[i].y, boxes[i - 1].y);
  // It opens a margin after its opening box; a continued line starts at the line's left edge
  // and runs to its right edge; the last one ends before "meeting".
  EXPECT_GT(boxes.front().x, 0);
  EXPECT_EQ(boxes[1].x, 0);
  uint32_t second = 0;
  while (!(l.lines[second].text_start < 38 && l.lines[second].text_end > 4)) ++second;
  // Steps from the line where the pill opens to the one that continues it, the line of boxes[1].
  ++second;
  const text_engine::LineRecord& mid = l.lines[second];
  // If the pill ended on this line, its box would stop at the content and not at the line's right
  // edge.
  if (mid.text_end < 38) {
    EXPECT_NEAR(boxes[1].x + boxes[1].width, mid.start_x + mid.offset + mid.advance - mid.trailing_whitespace, 1);
  }
  // "pla" inside the last box, "meeting" not.
  const std::vector<text_engine::RangeRect> inside = text_engine::layout_range_rects(l, 30, 33, false);
  ASSERT_FALSE(inside.empty());
  EXPECT_GE(inside[0].x0, boxes.back().x);
  EXPECT_LE(inside[0].x1, boxes.back().x + boxes.back().width);
  for (const text_engine::RangeRect& after : text_engine::layout_range_rects(l, 39, 46, false)) {
    // "meeting" may have wrapped to the next line, where its x says nothing about the last box;
    // only rects that share some height with that box are compared.
    if (after.y0 < boxes.back().y + boxes.back().height && after.y1 > boxes.back().y) {
      EXPECT_GE(after.x0, boxes.back().x + boxes.back().width - 1) << "\"meeting\" is outside";
    }
  }
  for (const TextBox& b : boxes) {
    EXPECT_EQ(b.fill, pill);
    EXPECT_GT(b.height, 14);
    EXPECT_LE(b.radii[0], std::fmin(5.0f, b.height * 0.5f));
  }
  ASSERT_EQ(icons.size(), 1u) << "the icon only where the pill opens";
  EXPECT_EQ(icons[0].size, 13u);
  // 0.36 * 14 is 5.04, above the minimum of 3, so the icon starts about 5 pixels inside the box.
  EXPECT_EQ(icons[0].x, std::round(boxes.front().x + std::fmax(0.36f * 14, 3)));
  std::vector<InlineImagePlacement> places;
  inline_image_placements(l, t.objects, 0, 0, places, 1);
  EXPECT_TRUE(places.empty()) << "a pill has no picture";

  // A picture object: a place and no pill.
  Laid p;
  p.text = "a picture \xEF\xBF\xBC here";  // the picture stands on an object replacement character
  InlineObject picture;
  picture.image = InlineImage{nullptr, 16, 0};
  picture.start = 10;
  // The replacement character takes three bytes in UTF-8, so the object covers bytes 10 to 12.
  picture.end = 13;
  p.objects = {picture};
  const TextLayoutData& pl = p.lay_out();
  // Boxes left from the pill above would make the empty check fail.
  boxes.clear();
  text_pill_boxes(pl, p.objects, 0, 0, pill, boxes, 14, 1, icons);
  EXPECT_TRUE(boxes.empty());
  places.clear();
  inline_image_placements(pl, p.objects, 2, 3, places, 1);
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0].object, 0u);
  EXPECT_EQ(places[0].size, 16);
  EXPECT_EQ(places[0].x, std::round(places[0].x));
  EXPECT_GT(places[0].x, 40) << "after \"a picture\"";
}

TEST(IconGlyphInstance, WholePixelsFetchTexelsElseTheFootprintGrows) {
  IconEntry e;
  e.width = e.height = 16;
  e.u = 100;
  // 4100.5 is 2 * 2048 + 4.5: page 2, and 4.5 within that page.
  e.v = 4100.5f;
  const Vec4 clip{0, 0, 500, 500};
  const Instance exact = icon_glyph_instance(e, 10, 20, {1, 1, 1, 1}, clip, {}, 16, 0);
  EXPECT_EQ(exact.rect, (Vec4{10, 20, 16, 16}));
  EXPECT_EQ(exact.uv, (Vec4{100, 4.5f, 0, 0})) << "page 2, the fraction kept";
  EXPECT_EQ(exact.params.z, 2);
  EXPECT_EQ(exact.params.w, 1) << "no gamma for icons";
  struct Case {
    const char* what;
    float x, size, turn;
  };
  // Each case breaks one condition of the exact one above and leaves the other two as they were.
  for (const Case& c : {Case{"off the pixel grid", 10.3f, 16, 0}, Case{"another size", 10, 24, 0},
                        Case{"turned", 10, 16, 0.5f}}) {
    const Instance i = icon_glyph_instance(e, c.x, 20, {1, 1, 1, 1}, clip, {}, c.size, c.turn);
    // One texel of the 16-wide icon in pixels. At size 24 it is 1.5, so the rect starts at 8.5 and
    // is 27 wide, while the uv grows by one texel on each side, from 16 to 18.
    const float t = c.size / 16;
    EXPECT_FLOAT_EQ(i.rect.x, c.x - t) << c.what;
    EXPECT_FLOAT_EQ(i.rect.z, c.size + 2 * t) << c.what;
    EXPECT_EQ(i.uv, (Vec4{99, 3.5f, 18, 18})) << c.what;
    EXPECT_EQ(i.params.x, c.turn) << c.what;
  }
}

}  // namespace
}  // namespace zarn::paint_text_boxes_test
