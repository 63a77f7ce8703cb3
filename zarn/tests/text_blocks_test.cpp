// The block structure painted around a rich text's paragraphs: numbers that go on across a
// paragraph continuing the item before it, and the theme's colours for markers, code
// backgrounds and quote bars.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zarn/src/runtime/paint/premultiply.h"
#include "zarn/src/runtime/paint/text_blocks.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/text_state.h"
#include "zarn/tests/text_fixture.h"

namespace zarn::text_blocks_test {
namespace {

struct Blocks {
  TextState text = testing::inter_state();
  ImageAtlas images;
  InstanceStream stream;
  std::vector<GlyphDrawRecord> glyphs;
  TextLayout layout;
  std::vector<float> tops;  // each paragraph's top, device px

  // Paragraphs "item 0" ... with their block indents, painted at the origin.
  void paint(const std::vector<BlockIndent>& indents, std::vector<uint32_t> continued, const TextStyle& style) {
    std::string s;
    for (size_t i = 0; i < indents.size(); ++i) s += (i ? "\nitem " : "item ") + std::to_string(i);
    TextLayoutRequest q;
    q.text = s;
    q.style = &style;
    q.indents = indents;
    layout = build_text_layout(text, q);
    tops.clear();
    for (const auto& line : layout->lines) tops.push_back(line.top);
    tops.push_back(1e9f);
    stream.instances.clear();
    const ElementTextLayout slot = layout;
    paint_text_element(TextBlocksInput{stream, text, images, glyphs, style, indents, continued, slot, {0, 0}, 300, 1,
                                       1, 1, Color{1, 1, 1, 1}, true, kUnboundedClip, {}, 0});
  }

  // What was drawn beside paragraph i: glyph quads of its number, or its other shapes.
  size_t drawn_beside(size_t i, bool glyph_quads) const {
    size_t n = 0;
    for (const Instance& in : stream.instances) {
      const float cy = in.rect.y + in.rect.w / 2;
      const bool glyph = in.params.y == float(uint8_t(InstanceKind::Glyph));
      if (glyph == glyph_quads && cy >= tops[i] && cy < tops[i + 1]) ++n;
    }
    return n;
  }
};

std::vector<BlockIndent> numbered(size_t n) { return std::vector<BlockIndent>(n, BlockIndent{2, 0}); }

TEST(TextBlocks, AContinuedItemShowsNoMarkerAndTheCountGoesOnAcrossIt) {
  Blocks b;
  const TextStyle style;
  // Ten items: the last is "10." (three glyphs) unless one of them only continues its neighbour.
  b.paint(numbered(10), {}, style);
  EXPECT_EQ(b.drawn_beside(9, true), 3u);
  EXPECT_EQ(b.drawn_beside(1, true), 2u);
  b.paint(numbered(10), {1}, style);
  EXPECT_EQ(b.drawn_beside(1, true), 0u) << "the continued item has a number";
  EXPECT_EQ(b.drawn_beside(9, true), 2u) << "the continued item was counted";

  // A bullet item continued: no dot beside it; a plain paragraph that continues keeps the count.
  std::vector<BlockIndent> mixed = {{1, 0}, {1, 0}, {2, 0}, {0, 0}, {2, 0}};
  b.paint(mixed, {1}, style);
  EXPECT_EQ(b.drawn_beside(0, false), 1u);
  EXPECT_EQ(b.drawn_beside(1, false), 0u);
  mixed = numbered(10);
  mixed[1] = BlockIndent{0, 0};
  b.paint(mixed, {1}, style);
  EXPECT_EQ(b.drawn_beside(9, true), 2u) << "9.: the plain continuation reset nothing";
  b.paint(mixed, {}, style);
  EXPECT_EQ(b.drawn_beside(9, true), 2u) << "8.: a plain paragraph starts the count again";
}

TEST(TextBlocks, TheThemesColoursReplaceThePaintersOwn) {
  Blocks b;
  const std::vector<BlockIndent> indents = {{1, 0}, {3, 0}, {4, 0}};
  auto fills = [&] {
    std::vector<Vec4> out;
    for (size_t i = 0; i < 3; ++i)
      for (const Instance& in : b.stream.instances) {
        const float cy = in.rect.y + in.rect.w / 2;
        if (cy >= b.tops[i] && cy < b.tops[i + 1]) out.push_back(in.fill);
      }
    return out;
  };
  TextStyle plain;
  b.paint(indents, {}, plain);
  const std::vector<Vec4> own = fills();
  ASSERT_EQ(own.size(), 3u);
  EXPECT_EQ(own[0], premultiply_color(Color{1, 1, 1, 0.68f}, true, 1)) << "the text's colour at 0.68";
  EXPECT_EQ(own[1], premultiply_color(Color{0.1086394f, 0.1265462f, 0.1588609f, 0.12f}, true, 1));
  EXPECT_EQ(own[2], premultiply_color(Color{0.16334027f, 0.2224187f, 0.31523275f, 0.45f}, true, 1));

  TextStyle themed;
  themed.set_list_color(TextColor{0.2f, 0.4f, 0.9f, 0.8f});
  themed.set_code_background(TextColor{0.5f, 0.5f, 0.5f, 0.1f});
  themed.set_quote_bar(TextColor{0.9f, 0.3f, 0.1f, 0.6f});
  b.paint(indents, {}, themed);
  const std::vector<Vec4> theirs = fills();
  ASSERT_EQ(theirs.size(), 3u);
  EXPECT_EQ(theirs[0], premultiply_color(Color{0.2f, 0.4f, 0.9f, 0.8f}, true, 1));
  EXPECT_EQ(theirs[1], premultiply_color(Color{0.5f, 0.5f, 0.5f, 0.1f}, true, 1));
  EXPECT_EQ(theirs[2], premultiply_color(Color{0.9f, 0.3f, 0.1f, 0.6f}, true, 1));
}

}  // namespace
}  // namespace zarn::text_blocks_test
