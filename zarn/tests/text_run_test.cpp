/*
 * Checks build_text_layout from request to finished lines. Each test makes its own TextState,
 * sends it requests, and reads the layout together with the state's counters and cache to tell a
 * fresh shaping from a new line break or a cache hit. Other tests measure caret positions to check
 * tabs, inline boxes and tracking, often against a second layout without the feature. The last two
 * stress the builder with a very large number of spans and with odd random input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "text_engine/src/line/cursor.h"
#include "text_engine/src/line/range_rects.h"
#include "text_engine/tests/line_fixture.h"
#include "zarn/src/text/icon.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/text_state.h"
#include "zarn/tests/text_fixture.h"

namespace zarn::text_run_test {
namespace {

using text_engine::testing::line_texts;

using testing::inter_state;

// The x of the caret before byte `i` (layout units).
double caret_x(const TextLayout& l, uint64_t i) {
  return text_engine::cursor_geometry(*l, text_engine::cursor_from_byte_index(*l, i, false), 0).x0;
}

const std::string kWords = "The quick brown fox jumps over the lazy dog again and again";

TEST(TextLayoutBuild, BuildsOnceAndHitsTheCacheAfter) {
  TextState s = inter_state();
  TextStyle style;
  // The width is in the layout's own units: the lines below are held to 150 even though the scale
  // is 2.
  TextLayoutRequest q{.text = kWords, .style = &style, .max_width = 150.0f, .scale = 2.0f};
  TextLayout a = build_text_layout(s, q);
  ASSERT_TRUE(a);
  EXPECT_EQ(s.build_count, 1u);
  EXPECT_GT(a->lines.size(), 2u);
  // Spaces at the end of a line may hang over the edge, so they are taken off before the
  // comparison.
  for (const auto& line : a->lines) EXPECT_LE(line.advance - line.trailing_whitespace, 150.0f);
  const std::vector<std::string> lines = line_texts(*a, kWords);
  std::string joined;
  // Joining the lines catches both lost and repeated bytes at the breaks.
  for (const std::string& l : lines) joined += l;
  EXPECT_EQ(joined, kWords) << "lines cover the text in order";

  TextLayout b = build_text_layout(s, q);
  EXPECT_TRUE(a.same(b)) << "the exact key hits";
  EXPECT_EQ(s.build_count, 1u);
  EXPECT_EQ(s.relayout_count, 0u);
}

TEST(TextLayoutBuild, WidthChangeBreaksAgainWithoutShaping) {
  TextState s = inter_state();
  TextLayoutRequest q{.text = kWords, .max_width = 300.0f, .scale = 1.0f};
  TextLayout wide = build_text_layout(s, q);
  const size_t wide_lines = wide->lines.size();

  // Used in this generation: the old width stays cached and the new one gets a copy.
  q.max_width = 120.0f;
  TextLayout narrow = build_text_layout(s, q);
  EXPECT_EQ(s.build_count, 1u);
  // The counters keep the two kinds of work apart: build_count goes up when text is shaped,
  // relayout_count when an existing shaping is broken at another width.
  EXPECT_EQ(s.relayout_count, 1u);
  EXPECT_FALSE(narrow.same(wide));
  EXPECT_GT(narrow->lines.size(), wide_lines);
  EXPECT_EQ(wide->lines.size(), wide_lines) << "the shared layout is untouched";
  EXPECT_EQ(s.layout_cache.size(), 2u);

  // Idle and held by nobody else: the layout moves to the new width.
  narrow = TextLayout();
  wide = TextLayout();
  ++s.generation;
  q.max_width = 200.0f;
  TextLayout mid = build_text_layout(s, q);
  EXPECT_EQ(s.build_count, 1u);
  EXPECT_EQ(s.relayout_count, 2u);
  // The content key leaves out the width, and extending it with a width gives the key of one cache
  // entry. The arguments must match the request's defaults, or the lookups below would miss for
  // the wrong reason.
  const uint64_t content = text_layout_key(kWords, {}, TextStyle{}, false, 1.0f, {});
  EXPECT_FALSE(s.layout_cache.count(text_layout_key_extend(content, 120.0f, 0, std::nullopt)))
      << "the idle 120 px layout was moved to 200 px, not copied";
  EXPECT_TRUE(s.layout_cache.count(text_layout_key_extend(content, 200.0f, 0, std::nullopt)));
  // Still two entries: 300 as before, and 200 in place of 120. That is why the request for 300
  // below needs no shaping.
  EXPECT_EQ(s.layout_cache.size(), 2u);
  q.max_width = 300.0f;
  build_text_layout(s, q);
  EXPECT_EQ(s.build_count, 1u) << "every width so far came from one shaping";
}

TEST(TextLayoutBuild, FullKeyIsTheContentKeyWithoutWidthAlignOrIndents) {
  TextState s = inter_state();
  build_text_layout(s, TextLayoutRequest{.text = "plain"});
  ASSERT_EQ(s.layout_cache.size(), 1u);
  // With no width, alignment or indents given there is nothing to add to the content key, so it
  // serves as the cache key unchanged.
  const auto& [full, entry] = *s.layout_cache.begin();
  EXPECT_EQ(full, entry.content_key);
}

TEST(TextLayoutBuild, ModesThatLeaveTheCacheAlone) {
  TextState s = inter_state();
  // This first build creates the segmenters, so that the pointer compared below is already set
  // before the two modes run.
  build_text_layout(s, TextLayoutRequest{.text = "warm the context", .mode = LayoutMode::Uncached});
  const auto* segmenters = s.layout_context.analysis.segmenters.get();
  ASSERT_NE(segmenters, nullptr);
  for (LayoutMode m : {LayoutMode::Uncached, LayoutMode::Isolated}) {
    TextLayout l = build_text_layout(s, TextLayoutRequest{.text = "not kept", .mode = m});
    EXPECT_FALSE(l->lines.empty());
  }
  EXPECT_EQ(s.layout_context.analysis.segmenters.get(), segmenters) << "the isolated build put the context back";
  // A secure text is laid out like any other but must not remain in the cache or in the content
  // index.
  TextLayout secret = build_text_layout(s, TextLayoutRequest{.text = "hunter2", .secure = true});
  EXPECT_FALSE(secret->lines.empty());
  EXPECT_TRUE(s.layout_cache.empty());
  EXPECT_TRUE(s.content_index.empty());
  // One build to warm the context, one for each of the two modes, and one for the secure text.
  EXPECT_EQ(s.build_count, 4u);
}

TEST(TextLayoutBuild, DirectionSaltsTheKeyUnlessAKeyIsGiven) {
  TextState s = inter_state();
  build_text_layout(s, TextLayoutRequest{.text = "same", .direction = BaseDirection::LeftToRight});
  build_text_layout(s, TextLayoutRequest{.text = "same", .direction = BaseDirection::RightToLeft});
  // The text is the same, so without the direction in the key the second request would get the
  // left-to-right layout.
  EXPECT_EQ(s.layout_cache.size(), 2u);
  // A key set by the caller is used as it stands, which lets the entry be looked up under 42
  // directly.
  build_text_layout(s, TextLayoutRequest{.key = 42, .text = "given"});
  EXPECT_TRUE(s.layout_cache.count(42));
}

TEST(TextLayoutBuild, AKeyCollisionNeverShowsAnotherText) {
  TextState s = inter_state();
  TextLayout a = build_text_layout(s, TextLayoutRequest{.key = 7, .text = "first text"});
  // The key matches the stored entry but the text does not, so the entry must be refused and the
  // text shaped.
  TextLayout b = build_text_layout(s, TextLayoutRequest{.key = 7, .text = "other"});
  EXPECT_FALSE(a.same(b));
  EXPECT_EQ(s.build_count, 2u);
  EXPECT_EQ(b->text_len, 5u);
  // Nor through the content index at another width.
  TextLayout c = build_text_layout(s, TextLayoutRequest{.key = 7, .text = "third one", .max_width = 40.0f});
  EXPECT_EQ(s.build_count, 3u);
  EXPECT_EQ(c->text_len, 9u);
}

TEST(TextLayoutBuild, EmptyTextHasOneLine) {
  TextState s = inter_state();
  TextLayout l = build_text_layout(s, TextLayoutRequest{.text = "", .scale = 2.0f});
  ASSERT_EQ(l->lines.size(), 1u);
  // The line has a height though it has no glyphs, so an empty field keeps its size.
  EXPECT_GT(l->lines[0].height, 0.0f);
  EXPECT_EQ(l->text_len, 0u);
}

TEST(TextLayoutBuild, LineHeightFollowsTheStyle) {
  TextState s = inter_state();
  TextStyle style;
  style.size = 13;
  TextLayout automatic = build_text_layout(s, TextLayoutRequest{.text = "x", .style = &style, .scale = 2.0f});
  EXPECT_FLOAT_EQ(automatic->height, 32.5f) << "1.25 × 13 × 2";
  // A line height given in the style replaces the automatic 1.25 factor and is still multiplied by
  // the scale: 20 × 2 = 40.
  style.line_height = 20;
  TextLayout given = build_text_layout(s, TextLayoutRequest{.text = "x", .style = &style, .scale = 2.0f});
  EXPECT_FLOAT_EQ(given->height, 40.0f);
}

TEST(TextLayoutBuild, AlignmentPlacesLines) {
  TextState s = inter_state();
  TextLayoutRequest q{.text = "short", .max_width = 200.0f};
  // The line's own advance is measured first, because the expected offsets depend on how much of
  // the 200 is left over.
  const float w = build_text_layout(s, q)->lines[0].advance;
  struct Case {
    TextAlign align;
    float offset;
  };
  // The text runs left to right, so Start agrees with Left and End with Right.
  const Case cases[] = {{TextAlign::Start, 0}, {TextAlign::Left, 0}, {TextAlign::Centre, (200 - w) / 2},
                        {TextAlign::Right, 200 - w}, {TextAlign::End, 200 - w}};
  for (const Case& c : cases) {
    q.align = c.align;
    TextLayout l = build_text_layout(s, q);
    EXPECT_NEAR(l->lines[0].offset, c.offset, 0.01) << int(c.align);
  }
}

TEST(TextLayoutBuild, SpansStyleRunsByListPosition) {
  TextState s = inter_state();
  const std::string text = "plain bold plain";
  std::vector<TextSpan> spans(3);
  spans[0].start = 50;  // beyond the text: adds nothing but still counts for the brush
  spans[0].end = 60;
  spans[1].start = 6;
  spans[1].end = 10;
  spans[1].weight = 600.0f;
  spans[2].start = 11;
  spans[2].end = 16;
  spans[2].color = TextColor{1, 0, 0, 1};
  TextLayout l = build_text_layout(s, TextLayoutRequest{.text = text, .spans = spans});
  std::vector<uint32_t> brushes;
  for (const auto& st : l->styles) brushes.push_back(st.brush);
  // A span's brush is its list index plus one. The second and third spans must show up as 2 and 3
  // even though the first, outside the text, adds no style and leaves 1 unused.
  EXPECT_NE(std::find(brushes.begin(), brushes.end(), 2u), brushes.end());
  EXPECT_NE(std::find(brushes.begin(), brushes.end(), 3u), brushes.end());
  EXPECT_EQ(std::find(brushes.begin(), brushes.end(), 1u), brushes.end());
  // The bold span is set in Inter SemiBold (wider than Regular).
  const float bold = float(caret_x(l, 10) - caret_x(l, 6));
  TextLayout p = build_text_layout(s, TextLayoutRequest{.text = text});
  const float regular = float(caret_x(p, 10) - caret_x(p, 6));
  EXPECT_GT(bold, regular);
}

}  // namespace
}  // namespace zarn::text_run_test

namespace zarn::text_run_test {
namespace {

// The advance of one space in a style, as the tab stops measure it.
double space_width(TextState& s, const TextStyle& style, float scale) {
  // This is an ordinary counted build, so callers that compare build_count read it after
  // measuring.
  TextLayout l = build_text_layout(s, TextLayoutRequest{.text = " ", .style = &style, .scale = scale});
  return caret_x(l, 1) - caret_x(l, 0);
}

TEST(TextLayoutBuild, TabsStopEveryFourColumnsInMonospace) {
  TextState s = inter_state();
  TextStyle mono;
  mono.family.kind = FamilyKind::Mono;
  const double w = space_width(s, mono, 2.0f);
  ASSERT_GT(w, 0);
  struct Case {
    std::string text;
    uint64_t at;   // the byte whose caret we read
    uint64_t ref;  // the byte the columns count from
    double spaces;
  };
  const Case cases[] = {
      {"a\tb", 2, 1, 3},       // column 1: n = 3
      {"\t\tx", 2, 0, 8},      // two stops of 4; their equal ranges merge
      {"abcd\tx", 5, 4, 4},    // column 4: a full stop
      {"ab\ncd\te", 6, 5, 2},  // a line feed restarts the columns
  };
  for (const Case& c : cases) {
    // Read again for each case, since the build for the previous case raised it.
    const uint32_t builds = s.build_count;
    TextLayout l = build_text_layout(s, TextLayoutRequest{.text = c.text, .style = &mono, .scale = 2.0f});
    EXPECT_EQ(s.build_count, builds + 1) << "the space measurement is not counted";
    EXPECT_NEAR(caret_x(l, c.at) - caret_x(l, c.ref), c.spaces * w, 0.01) << c.text;
  }
}

TEST(TextLayoutBuild, TabsOutsideMonospaceAreSpaces) {
  TextState s = inter_state();
  TextStyle sans;
  const double w = space_width(s, sans, 1.0f);
  TextLayout plain = build_text_layout(s, TextLayoutRequest{.text = "ab\tc"});
  // In a proportional face the tab is as wide as one space and does not depend on the column.
  EXPECT_NEAR(caret_x(plain, 3) - caret_x(plain, 2), w, 0.01);

  // A monospace span counts its columns from its own start.
  TextStyle mono;
  mono.family.kind = FamilyKind::Mono;
  const double mw = space_width(s, mono, 1.0f);
  std::vector<TextSpan> spans(1);
  spans[0].start = 2;
  spans[0].end = 4;
  spans[0].monospace = true;
  TextLayout l = build_text_layout(s, TextLayoutRequest{.text = "ab\tc", .spans = spans});
  // The tab is the first character of the span, so it stands at column 0 and takes a full stop of
  // four. Counted from the start of the line it would stand at column 2 and take two.
  EXPECT_NEAR(caret_x(l, 3) - caret_x(l, 2), 4 * mw, 0.01);
}

TEST(TextLayoutBuild, PillBoxesReserveTheirAdvances) {
  const std::string text = "ab cd ef";
  // The layout reads only whether an icon is present.
  static const IconDesc kIcon{"test-icon", "", 16};
  std::vector<InlineObject> objects(2);
  objects[0].icon = &kIcon;
  objects[0].start = 3;
  objects[0].end = 5;
  objects[1].start = 6;  // no icon
  objects[1].end = 8;
  const std::vector<InlineObjectBox> boxes = inline_object_boxes(text, objects, 13.0f, 2.0f);
  ASSERT_EQ(boxes.size(), 2u);
  // (max(1.56, 1.5) + max(4.68, 3) + round(12.35) + max(2.86, 2)) × 2 = 42.2.
  EXPECT_EQ(boxes[0].advance, 42u);
  EXPECT_EQ(boxes[0].leading, 12u);
  EXPECT_EQ(boxes[1].advance, 12u);

  TextState s = inter_state();
  TextStyle style;
  TextLayout l = build_text_layout(s, TextLayoutRequest{.text = text, .objects = objects, .style = &style, .scale = 2.0f});
  TextLayout bare = build_text_layout(s, TextLayoutRequest{.text = text, .style = &style, .scale = 2.0f});
  // There are two boxes for each object, one where it opens and one where it closes.
  ASSERT_EQ(l->boxes.size(), 4u);
  EXPECT_EQ(l->boxes[0].id, object_open_box(0));
  EXPECT_EQ(l->boxes[1].id, object_close_box(0));
  // The boxes take up width only; a height of 0 keeps them from making the line taller.
  EXPECT_EQ(l->boxes[0].height, 0.0f);
  // Subtracting the same distance in the layout without objects cancels the text and leaves the
  // boxes: 42 for the opening side with the icon and 12 for each of the other three.
  EXPECT_NEAR((caret_x(l, 8) - caret_x(l, 0)) - (caret_x(bare, 8) - caret_x(bare, 0)), 42 + 12 + 12 + 12, 0.01);
}

TEST(TextLayoutBuild, ObjectsThatCannotHoldABoxGetNone) {
  const std::string text = "a\nb é c";
  std::vector<InlineObject> objects(4);
  objects[0].start = 0, objects[0].end = 3;  // holds a line feed
  objects[1].start = 2, objects[1].end = 2;  // empty
  // The é takes bytes 4 and 5, so 5 is in the middle of a character.
  objects[2].start = 5, objects[2].end = 7;  // starts inside é
  objects[3].start = 7, objects[3].end = 99;  // clamped to the text
  const std::vector<InlineObjectBox> boxes = inline_object_boxes(text, objects, 13.0f, 1.0f);
  ASSERT_EQ(boxes.size(), 1u);
  // The index refers to the list that was passed in, so skipped objects do not renumber the ones
  // that remain.
  EXPECT_EQ(boxes[0].object_index, 3u);
  EXPECT_EQ(boxes[0].end, text.size());
}

}  // namespace
}  // namespace zarn::text_run_test

namespace zarn::text_run_test {
namespace {

// A monospace span set in a face taller than the base face's line box gets a line height that
// keeps the line as tall as the base style asks.
TEST(ShapingCorrections, MonospaceRunsFitTheBaseLineBox) {
  TextState s = inter_state("Noto Sans Mono CJK JP");
  std::vector<TextSpan> spans(1);
  spans[0].start = 6;
  spans[0].end = 10;
  spans[0].monospace = true;
  TextStyle style;
  const std::string text = "plain code plain";
  TextLayout l = build_text_layout(s, TextLayoutRequest{.text = text, .spans = spans, .style = &style, .scale = 2.0f});
  ASSERT_EQ(l->lines.size(), 1u);
  EXPECT_NEAR(l->height, 1.25f * 13 * 2, 0.5f) << "the line keeps the base line box";
  bool tall_mono = false;
  for (const auto& run : l->data.runs) {
    // Makes sure the monospace run really is tall, above 0.9 × 32.5 = 29.25. With a shorter face
    // the height check above would pass without any correction taking place.
    if (run.byte_start == 6) tall_mono = run.ascent + run.descent > 1.25f * 13 * 2 * 0.9f;
  }
  EXPECT_TRUE(tall_mono) << "the fixture needs a monospace face taller than Inter's box";

  // Without monospace spans nothing is corrected: the same height, one shaping.
  TextLayout plain = build_text_layout(s, TextLayoutRequest{.text = text, .style = &style, .scale = 2.0f});
  EXPECT_NEAR(plain->height, 1.25f * 13 * 2, 0.01f);
}

// A fallback face with a tracking table of its own: exactly its runs are spaced by it.
TEST(ShapingCorrections, EachFaceGetsItsOwnTracking) {
  TextState s = inter_state();
  const std::string text = "ab שלום cd";
  TextLayout first = build_text_layout(s, TextLayoutRequest{.text = text, .scale = 2.0f});
  const auto& hebrew_run = first->data.runs.at(1);
  // The letters a and b and a space take bytes 0 to 2, so the second run is the Hebrew one. Its
  // face is needed as the key for the table.
  ASSERT_EQ(hebrew_run.byte_start, 3u);
  const auto& font = first->data.fonts.at(hebrew_run.font);
  // Tracking 10 units per point minus 10: -130 units at 13 pt, 250 at 26 device px.
  auto table = std::make_shared<TrackingTable>();
  // The line through the two points rises by 10 units per point: 120 at size 13 and 250 at 26.
  table->points = {{1.0f, 0.0f}, {100.0f, 990.0f}};
  table->units_per_em = 1000;
  s.face_tracking[{font.blob->id, font.index}] = table;
  // The same request follows, so the cached layout has to go for the text to be shaped with the
  // new table. The first layout is still held here and stays usable for comparison.
  clear_text_caches(s);

  TextLayout tracked = build_text_layout(s, TextLayoutRequest{.text = text, .scale = 2.0f});
  // This comes to -3.38 px for each character, or -13.52 px over the four letters.
  const double per_char = 26.0 * (120 - 250) / 1000.0;  // device px
  // Adds up the boxes of the range, because one range may be returned in several.
  auto width = [](const TextLayout& l, uint64_t a, uint64_t b) {
    double w = 0;
    for (const auto& r : text_engine::layout_range_rects(*l, a, b, false)) w += r.x1 - r.x0;
    return w;
  };
  EXPECT_NEAR(width(tracked, 0, 2), width(first, 0, 2), 1e-3) << "Inter's runs are untouched";
  EXPECT_NEAR(width(tracked, 12, 14), width(first, 12, 14), 1e-3);
  EXPECT_NEAR(width(tracked, 3, 11) - width(first, 3, 11), 4 * per_char, 0.05) << "four Hebrew letters, each tighter";
}

}  // namespace
}  // namespace zarn::text_run_test

namespace zarn::text_run_test {
namespace {

// Outside text can carry any number of spans: no run limit stops the process, and every run
// keeps the brush of its own span.
TEST(TextLayoutBuild, SeventyThousandSpansKeepTheirBrushes) {
  TextState s = inter_state();
  const size_t n = 70000;
  const std::string text(n, 'a');
  std::vector<TextSpan> spans(n);
  for (size_t i = 0; i < n; ++i) {
    spans[i].start = uint32_t(i);
    spans[i].end = uint32_t(i + 1);
    // Neighbouring spans alternate in colour, so no two adjacent ones look the same.
    spans[i].color = TextColor{float(i % 2), 0, 0, 1};
  }
  TextLayout l = build_text_layout(s, TextLayoutRequest{.text = text, .spans = spans, .max_width = 2000.0f});
  // One entry per byte, as the text is plain ASCII; that is what lets the loop below index chars
  // by byte offset.
  ASSERT_EQ(l->data.chars.size(), n);
  // 65535 and 65536 lie on either side of the 16-bit limit. An index cut to 16 bits would give the
  // later characters the brush of an early span.
  for (size_t i : {size_t(0), size_t(65535), size_t(65536), n - 1}) {
    EXPECT_EQ(l->styles[l->data.chars[i].style].brush, i + 1) << i;
  }
}

}  // namespace
}  // namespace zarn::text_run_test

namespace zarn::text_run_test {
namespace {

// Whatever the inputs (odd widths and scales, spans and objects past the text or inside a
// character, indents for missing paragraphs), a build ends with lines in text order.
TEST(TextLayoutBuild, OddInputsDegrade) {
  TextState s = inter_state();
  // The seed is fixed and the raw output is used with %, so a failing round can be repeated from
  // its number on any platform.
  std::mt19937 rng(5);
  const std::string pieces[] = {"word", " ", "\n", "\t", "é", "שלום", "漢", "😀", "a-b", "  "};
  const float widths[] = {-5.0f, 0.0f, 0.5f, 1.0f, 37.0f, 300.0f, std::nanf("")};
  const float scales[] = {0.0f, 0.5f, 1.0f, 3.0f};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (int k = int(rng() % 12); k > 0; --k) text += pieces[rng() % std::size(pieces)];
    std::vector<TextSpan> spans(rng() % 4);
    for (TextSpan& sp : spans) {
      // Offsets may go up to two past the end, fall inside a multi-byte character, or come out
      // with the end before the start.
      sp.start = uint32_t(rng() % (text.size() + 3));
      sp.end = uint32_t(rng() % (text.size() + 3));
      if (rng() % 2) sp.weight = 700.0f;
      if (rng() % 2) sp.size = float(rng() % 30);
      sp.monospace = rng() % 2;
      sp.italic = rng() % 2;
    }
    std::vector<InlineObject> objects(rng() % 3);
    for (InlineObject& o : objects) {
      o.start = uint32_t(rng() % (text.size() + 2));
      o.end = uint32_t(rng() % (text.size() + 2));
    }
    std::vector<BlockIndent> indents(rng() % 3);
    for (BlockIndent& b : indents) b = BlockIndent{uint8_t(rng() % 6), uint8_t(rng() % 9)};
    TextStyle style;
    style.size = float(rng() % 40);
    const auto width = widths[rng() % std::size(widths)];
    TextLayoutRequest q{.text = text, .spans = spans, .indents = indents, .objects = objects, .style = &style,
                        .align = TextAlign(rng() % 6), .break_anywhere = bool(rng() % 2),
                        .direction = BaseDirection(rng() % 3), .scale = scales[rng() % std::size(scales)]};
    // About one round in three keeps the request without a width, which covers unlimited lines as
    // well.
    if (rng() % 3) q.max_width = width;
    TextLayout l = build_text_layout(s, q);
    ASSERT_TRUE(l) << round;
    ASSERT_FALSE(l->lines.empty()) << round;
    // Equal starts are accepted; a line may not start before the one above it.
    for (size_t i = 1; i < l->lines.size(); ++i) EXPECT_LE(l->lines[i - 1].text_start, l->lines[i].text_start) << round;
    // Only the width differs from the build above, so even odd content is put through the route
    // that reuses a shaping.
    q.max_width = 120.0f;  // and again at another width, through the cache
    EXPECT_TRUE(build_text_layout(s, q)) << round;
  }
}

}  // namespace
}  // namespace zarn::text_run_test
