#include <gtest/gtest.h>

#include <random>

#include "text_engine/src/fonts/sfnt.h"

#include "zarn/src/text/colr.h"
#include "zarn/src/text/colr_walk.h"
#include "zarn/src/text/font_scaler.h"
#include "zarn/tests/png_write.h"
#include "zarn/tests/text_font_files.h"

namespace zarn::text_colr_test {
namespace {

using namespace zarn::testing;

// Red, blue, half-transparent blue, green as colour records (blue, green, red, alpha).
const std::vector<std::array<uint8_t, 4>> kPalette = {
    {0, 0, 255, 255}, {255, 0, 0, 255}, {255, 0, 0, 128}, {0, 153, 0, 255}};

Path square(double x0, double y0, double x1, double y1) {
  return {path_move(x0, y0), path_line(x1, y0), path_line(x1, y1), path_line(x0, y1), path_close()};
}

// 10 × 10 box, one pixel per font unit, y flipped: font unit (x, y) is pixel (x, 10 − y).
ColrPainter painter() {
  return colr_painter_new(10, 10, ColrTransform{1, 0, 0, -1, 0, 10}, kPalette, [](uint32_t g) -> std::optional<Path> {
    if (g == 1) return square(0, 0, 10, 10);
    if (g == 2) return square(5, 0, 10, 10);  // the right half
    return std::nullopt;
  });
}

std::array<float, 4> px(const ColrPainter& p, uint32_t x, uint32_t y) {
  const float* v = &p.layers.back().rgba[(size_t(y) * p.width + x) * 4];
  return {v[0], v[1], v[2], v[3]};
}

void expect_rgba(const std::array<float, 4>& got, const std::array<float, 4>& want, const char* what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 0.01) << what << " channel " << i;
}

TEST(ColrPainter, LayersOfSolidColoursComposeInOrder) {
  ColrPainter p = painter();
  colr_fill_glyph(p, 1, std::nullopt, ColrSolid{0, 1});  // red everywhere
  colr_fill_glyph(p, 2, std::nullopt, ColrSolid{2, 1});  // half blue on the right
  expect_rgba(px(p, 2, 5), {1, 0, 0, 1}, "left");
  expect_rgba(px(p, 7, 5), {0.5f, 0, 0.5f, 1}, "right");
  // An index outside the palette paints nothing; 0xffff (the text colour) too.
  colr_fill_glyph(p, 1, std::nullopt, ColrSolid{4, 1});
  colr_fill_glyph(p, 1, std::nullopt, ColrSolid{0xffff, 1});
  expect_rgba(px(p, 2, 5), {1, 0, 0, 1}, "after unknown indices");
  // The base transform, clip and layer are never popped.
  colr_pop_transform(p);
  colr_pop_clip(p);
  colr_pop_layer(p);
  EXPECT_EQ(p.transforms.size(), 1u);
  EXPECT_EQ(p.clips.size(), 1u);
  EXPECT_EQ(p.layers.size(), 1u);
  // A singular transform fills nothing.
  colr_push_transform(p, ColrTransform{0, 0, 0, 0, 0, 0});
  colr_fill(p, ColrSolid{1, 1});
  colr_pop_transform(p);
  expect_rgba(px(p, 2, 5), {1, 0, 0, 1}, "after a singular fill");
  std::vector<uint8_t> bytes = colr_painter_rgba(p);
  EXPECT_EQ(bytes[(5 * 10 + 7) * 4 + 0], 127);  // straight alpha: half red at full alpha
  EXPECT_EQ(bytes[(5 * 10 + 7) * 4 + 3], 255);
}

TEST(ColrPainter, ClipsIntersectAndTransformsNest) {
  ColrPainter p = painter();
  colr_push_clip_box(p, 0, 0, 5, 10);  // the left half
  colr_push_clip_glyph(p, 2);          // and the right half: nothing
  EXPECT_GE(p.clips.back().x0, p.clips.back().x1);
  colr_fill(p, ColrSolid{0, 1});
  colr_pop_clip(p);
  // A pushed transform applies inside the current one: scale x by 0.5, then move right by 5,
  // puts the glyph on columns 5..9 (the other order would give 2.5..7.5).
  colr_pop_clip(p);
  colr_push_transform(p, ColrTransform{1, 0, 0, 1, 5, 0});
  colr_push_transform(p, ColrTransform{0.5f, 0, 0, 1, 0, 0});
  colr_fill_glyph(p, 1, std::nullopt, ColrSolid{1, 1});
  expect_rgba(px(p, 3, 5), {0, 0, 0, 0}, "left of the moved glyph");
  expect_rgba(px(p, 5, 5), {0, 0, 1, 1}, "its left column");
  expect_rgba(px(p, 9, 5), {0, 0, 1, 1}, "its right column");
}

TEST(ColrPainter, GradientRamps) {
  ColrPainter p = painter();
  const std::vector<ColrColorStop> stops = {{0, 0, 1}, {1, 1, 1}};
  auto ramp = colr_color_ramp(p, stops);
  expect_rgba(ramp[0], {1, 0, 0, 1}, "first");
  expect_rgba(ramp[63], {0, 0, 1, 1}, "last");
  expect_rgba(ramp[21], {1 - 21 / 63.0f, 0, 21 / 63.0f, 1}, "between");
  EXPECT_EQ(colr_ramp_index(1.25, ColrExtend::Repeat), colr_ramp_index(0.25, ColrExtend::Pad));
  EXPECT_EQ(colr_ramp_index(1.25, ColrExtend::Reflect), colr_ramp_index(0.75, ColrExtend::Pad));
  EXPECT_EQ(colr_ramp_index(-3, ColrExtend::Pad), 0);
  EXPECT_EQ(colr_ramp_index(7, ColrExtend::Pad), 63);
  // Stops out of order are taken in offset order; no stops is transparent.
  auto reversed = colr_color_ramp(p, {{1, 1, 1}, {0, 0, 1}});
  expect_rgba(reversed[0], {1, 0, 0, 1}, "sorted");
  expect_rgba(colr_color_ramp(p, {})[30], {0, 0, 0, 0}, "empty");

  // p0 = p1: every pixel takes the entry of t = 0.
  colr_fill(p, ColrLinear{{3, 3}, {3, 3}, stops, ColrExtend::Pad});
  expect_rgba(px(p, 0, 0), {1, 0, 0, 1}, "degenerate linear");
  ColrPainter q = painter();
  colr_fill(q, ColrLinear{{0, 0}, {10, 0}, stops, ColrExtend::Pad});
  EXPECT_GT(px(q, 0, 5)[0], 0.9f);
  EXPECT_GT(px(q, 9, 5)[2], 0.9f);

  const ColrRadial r{{5, 5}, 0, {5, 5}, 4, stops, ColrExtend::Pad};
  EXPECT_NEAR(*colr_radial_t(r, {5, 5}), 0, 1e-9);
  EXPECT_NEAR(*colr_radial_t(r, {9, 5}), 1, 1e-9);
  // Two circles of the same radius (a = 0 in the equation), and a point the cone never reaches.
  const ColrRadial tube{{0, 0}, 2, {10, 0}, 2, stops, ColrExtend::Pad};
  EXPECT_NEAR(*colr_radial_t(tube, {5, 0}), 0.7, 1e-9);
  const ColrRadial cone{{0, 0}, 1, {10, 0}, 2, stops, ColrExtend::Pad};
  EXPECT_FALSE(colr_radial_t(cone, {-20, 0}));
}

TEST(ColrPainter, CompositeModes) {
  struct Case {
    uint8_t mode;
    std::array<float, 4> want;  // source 0.5 blue (premultiplied) over opaque red
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0}},          {1, {0, 0, 0.5f, 0.5f}},         {2, {1, 0, 0, 1}},
      {3, {0.5f, 0, 0.5f, 1}},    {4, {1, 0, 0, 1}},               {5, {0, 0, 0.5f, 0.5f}},
      {6, {0.5f, 0, 0, 0.5f}},    {7, {0, 0, 0, 0}},               {8, {0.5f, 0, 0, 0.5f}},
      {9, {0.5f, 0, 0.5f, 1}},    {10, {0.5f, 0, 0, 0.5f}},        {11, {0.5f, 0, 0, 0.5f}},
      {12, {1, 0, 0.5f, 1}},      {13, {1, 0, 0.5f, 1}},           {23, {0.5f, 0, 0, 1}},
      {14, {0.5f, 0, 0.5f, 1}},   {27, {0.5f, 0, 0.5f, 1}},  // blend modes merge as source over
  };
  for (const Case& c : cases) {
    ColrPainter p = painter();
    colr_fill(p, ColrSolid{0, 1});
    colr_push_layer(p, c.mode);
    colr_fill(p, ColrSolid{2, 1});
    colr_pop_layer(p);
    expect_rgba(px(p, 3, 3), c.want, ("mode " + std::to_string(c.mode)).c_str());
  }
}

struct Sheet {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgba;
  uint32_t x = 0;
  void add(const GlyphPicture& pic) {
    const RgbaPicture& img = pic.image;
    // Over a grey checker, so transparency shows.
    const uint32_t nw = x + img.width + 4, nh = std::max(h, img.height + 8);
    std::vector<uint8_t> next(size_t(nw) * nh * 4);
    for (uint32_t y = 0; y < nh; ++y) {
      for (uint32_t i = 0; i < nw; ++i) {
        const uint8_t g = ((i / 8 + y / 8) % 2) ? 200 : 240;
        uint8_t* d = &next[(size_t(y) * nw + i) * 4];
        d[0] = d[1] = d[2] = g, d[3] = 255;
        if (i < w && y < h) std::copy_n(&rgba[(size_t(y) * w + i) * 4], 4, d);
      }
    }
    for (uint32_t y = 0; y < img.height; ++y) {
      for (uint32_t i = 0; i < img.width; ++i) {
        const uint8_t* s = &img.rgba[(size_t(y) * img.width + i) * 4];
        uint8_t* d = &next[(size_t(y + 4) * nw + x + i) * 4];
        for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * s[3] + d[c] * (255 - s[3])) / 255);
      }
    }
    rgba = std::move(next);
    w = nw, h = nh, x = nw;
  }
  void write(const std::string& name) const {
    if (const char* dir = std::getenv("ZARN_TEST_PNG_DIR")) write_png(std::string(dir) + "/" + name, rgba, w, h);
  }
};

const uint8_t* at(const GlyphPicture& pic, uint32_t x, uint32_t y) {
  return &pic.image.rgba[(size_t(y) * pic.image.width + x) * 4];
}

TEST(ColrGlyphs, PaintGraphsOfATestFont) {
  FontScalerPtr s = font_scaler_new();
  auto font = font_file(std::string(TEST_SOURCE_DIR) + "/tests/data/colr/colr_test.ttf");
  ASSERT_TRUE(font);
  const ScalerFace face{font, 0, {}};
  auto gid = [&](uint32_t i) { return scaler_glyph_for_char(*s, face, 0xE000 + i); };
  const auto table = colr_table(font->bytes, 0);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->version, 1);
  EXPECT_EQ(cpal_palette(font->bytes, 0), kPalette);
  EXPECT_FALSE(colr_has_color_glyph(*table, 1));  // the plain square
  Sheet sheet;
  const float size = 64;  // the box: 64 wide, 64 above the baseline, 16 below; 1000 units a em
  auto image = [&](uint32_t i) {
    auto img = colr_glyph_image(*s, face, gid(i), size);
    if (img) sheet.add(*img);
    return img;
  };
  // The square spans font units 100..900 × 0..800: pixels 6..57 across, rows 13..63.
  auto v0 = image(0);
  ASSERT_TRUE(v0);
  EXPECT_EQ(v0->image.width, 64u);
  EXPECT_EQ(v0->image.height, 80u);
  EXPECT_EQ(v0->left, 0);
  EXPECT_EQ(v0->top, 64);
  EXPECT_EQ(at(*v0, 10, 60)[0], 255);  // red outside the circle
  EXPECT_EQ(at(*v0, 32, 38)[2], 128);  // half blue over red at the centre
  EXPECT_EQ(at(*v0, 32, 38)[0], 127);
  EXPECT_EQ(at(*v0, 2, 2)[3], 0);

  auto linear = image(1);
  ASSERT_TRUE(linear);
  EXPECT_GT(at(*linear, 8, 40)[0], 230);   // red on the left
  EXPECT_GT(at(*linear, 55, 40)[2], 230);  // blue on the right
  auto radial = image(2);
  ASSERT_TRUE(radial);
  EXPECT_GT(at(*radial, 32, 38)[1], 120);  // green at the centre
  auto sweep = image(3);
  ASSERT_TRUE(sweep);
  auto layers = image(4);
  ASSERT_TRUE(layers);
  EXPECT_EQ(at(*layers, 32, 38)[3], 255);
  auto composite = image(5);
  ASSERT_TRUE(composite);
  EXPECT_EQ(at(*composite, 32, 38)[3], 0);    // the circle is cut out
  EXPECT_EQ(at(*composite, 8, 61)[0], 255);   // the square's corner stays red
  EXPECT_EQ(at(*composite, 8, 61)[3], 255);
  sheet.write("colr_glyphs.png");

  // Bounded walks: a glyph that paints itself, a chain deeper than 64, too many stacked layers.
  struct Bound {
    uint32_t index;
    ColrWalk want;
  };
  for (const Bound& b : {Bound{6, ColrWalk::Refused}, Bound{7, ColrWalk::Refused}, Bound{8, ColrWalk::Painted},
                         Bound{9, ColrWalk::Refused}}) {
    ColrPainter p = colr_painter_new(64, 80, ColrTransform{0.064f, 0, 0, -0.064f, 0, 64}, kPalette,
                                     [&](uint32_t g) { return scaler_outline(*s, face, g, 0, ScalerHinting::None); });
    EXPECT_EQ(colr_walk_glyph(*table, gid(b.index), p), b.want) << b.index;
    if (b.want == ColrWalk::Refused) {
      EXPECT_FALSE(colr_glyph_image(*s, face, gid(b.index), size)) << b.index;
    }
  }
  // A box wider than 1024 pixels is not painted in colour.
  EXPECT_TRUE(colr_glyph_image(*s, face, gid(0), 800));  // 800 × 1000
  EXPECT_FALSE(colr_glyph_image(*s, face, gid(0), 1100));
}

TEST(ColrGlyphs, NotoColorEmojiBitmapStrikes) {
  FontScalerPtr s = font_scaler_new();
  auto font = font_file(kNotoEmoji);
  ASSERT_TRUE(font);
  const ScalerFace face{font, 0, {}};
  EXPECT_TRUE(scaler_has_color_bitmaps(*s, face));
  Sheet sheet;
  for (char32_t cp : {U'\U0001F600', U'\U0001F680', U'\U0001F34E', U'\u2764'}) {
    const uint32_t g = scaler_glyph_for_char(*s, face, cp);
    ASSERT_NE(g, 0u) << uint32_t(cp);
    EXPECT_FALSE(colr_table(font->bytes, 0));  // bitmaps, not paint graphs
    for (float size : {16.0f, 32.0f, 109.0f}) {
      auto img = scaler_color_bitmap(*s, face, g, size);
      ASSERT_TRUE(img) << uint32_t(cp) << " " << size;
      EXPECT_NEAR(img->image.width, size * 136 / 109, 2.0) << size;
      EXPECT_EQ(img->image.rgba.size(), size_t(img->image.width) * img->image.height * 4);
      EXPECT_GT(img->top, 0);
      sheet.add(*img);
      if (cp == U'\U0001F600') {
        EXPECT_EQ(at(*img, 0, 0)[3], 0);  // a transparent corner
        const uint8_t* mid = at(*img, img->image.width / 2, img->image.height / 4);
        EXPECT_EQ(mid[3], 255);  // the face is opaque yellow there
        EXPECT_GT(mid[0], 200);
        EXPECT_GT(mid[1], 150);
        EXPECT_LT(mid[2], 100);
      }
    }
  }
  sheet.write("emoji.png");
  // A face without strikes, and a glyph the font lacks.
  auto sans = font_file(kDejaVuSans);
  EXPECT_FALSE(scaler_color_bitmap(*s, ScalerFace{sans, 0, {}}, 10, 16));
  EXPECT_FALSE(scaler_color_bitmap(*s, face, 0xfffff, 16));
}

}  // namespace
}  // namespace zarn::text_colr_test

namespace zarn::text_colr_test {
namespace {

// Damaged COLR and CPAL tables: every read stays inside the data, whatever the bytes say.
TEST(ColrGlyphs, DamagedTablesAreReadSafely) {
  auto file = testing::font_file(std::string(TEST_SOURCE_DIR) + "/tests/data/colr/colr_test.ttf");
  ASSERT_TRUE(file);
  const std::vector<uint8_t> clean(file->bytes.begin(), file->bytes.end());
  auto colr = text_engine::find_table(clean, 0, text_engine::tag('C', 'O', 'L', 'R'));
  auto cpal = text_engine::find_table(clean, 0, text_engine::tag('C', 'P', 'A', 'L'));
  ASSERT_TRUE(colr && cpal);
  const size_t colr_at = size_t(colr->data() - clean.data()), cpal_at = size_t(cpal->data() - clean.data());
  std::mt19937 rng(27);
  int painted = 0;
  for (int round = 0; round < 150; ++round) {
    std::vector<uint8_t> bytes = clean;
    for (int k = 0; k < 6; ++k) {
      const bool in_colr = rng() % 4 != 0;
      const size_t at = in_colr ? colr_at + rng() % colr->size() : cpal_at + rng() % cpal->size();
      bytes[at] = uint8_t(rng());
    }
    auto blob = text_engine::blob_from_static(bytes);
    FontScalerPtr s = font_scaler_new();
    const ScalerFace face{blob, 0, {}};
    for (uint32_t g = 0; g < 16; ++g) painted += colr_glyph_image(*s, face, g, 24).has_value();
  }
  EXPECT_GT(painted, 0);
}

}  // namespace
}  // namespace zarn::text_colr_test
