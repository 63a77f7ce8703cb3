#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cpu_test_util.h"
#include "zarn/src/render/cpu_boot/backdrop.h"
#include "zarn/src/render/cpu_boot/glyph.h"
#include "zarn/src/render/cpu_boot/image.h"
#include "zarn/src/text/outline/build.h"
#include "zarn-base/src/color.h"

namespace zarn::cpu_boot::cpu_glyph_test {
namespace {

using test::box;
using test::Canvas;

// Paints every tile of the canvas's frame with the given atlas page and pictures.
void paint(Canvas& c, std::span<const std::span<const uint8_t>> pages = {}, std::span<const CpuImage> images = {},
           const OutlineSnapshot* outlines = nullptr) {
  c.frame.atlas_pages = pages;
  c.frame.images = images;
  c.frame.outlines = outlines;
  PaintThreads pool(1);
  const std::vector<uint32_t> tiles = all_tiles(c.bins);
  ASSERT_TRUE(paint_dirty_tiles(pool, c.frame, c.bins, c.target(), tiles).ok());
}

Instance glyph(Vec4 rect, Vec4 uv, Vec4 fill, float exponent = 1) {
  Instance g = box(rect.x, rect.y, rect.z, rect.w, fill, 2);
  g.uv = uv;
  g.params.w = exponent;
  return g;
}

std::array<int, 4> bgra(const Canvas& c, uint32_t x, uint32_t y) {
  const uint8_t* p = c.at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(CpuGlyph, GammaTables) {
  RasterContext cx;
  const GammaTable& one = gamma_table(cx, 1.0f);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(one.values[i], float(i) / 255.0f) << i;
  EXPECT_EQ(gamma_table(cx, 1.2f).values[128], std::pow(128.0f / 255.0f, 1.2f));
  // Sixteen tables at most: a 17th exponent drops the oldest, which is rebuilt when used again.
  for (int i = 0; i < 14; ++i) gamma_table(cx, 2.0f + float(i));
  ASSERT_EQ(cx.gamma_tables.size(), 16u);
  EXPECT_EQ(cx.gamma_tables.front().exponent, 1.0f);
  gamma_table(cx, 40.0f);
  EXPECT_EQ(cx.gamma_tables.front().exponent, 1.2f);
  EXPECT_EQ(gamma_table(cx, 1.0f).values[51], 0.2f);
  EXPECT_EQ(cx.gamma_tables.back().exponent, 1.0f);
}

TEST(CpuGlyph, AtlasTexelsOnePerPixelAndTheirBounds) {
  std::vector<uint8_t> page(2048 * 8, 0);
  for (uint32_t x = 0; x < 8; ++x) page[2048 * 2 + x] = uint8_t(x * 36);
  for (uint32_t x = 2040; x < 2048; ++x) page[2048 * 2 + x] = 255;
  const std::span<const uint8_t> pages[] = {page};
  // Row 2 of the page: a ramp at column 0, full coverage at the page's right end.
  Canvas c(64, 32,
           {glyph({4, 4, 8, 1}, {0, 2, 0, 0}, {1, 1, 1, 1}), glyph({4, 8, 8, 1}, {2040, 2, 0, 0}, {0, 0, 1, 1}),
            glyph({20, 8, 8, 1}, {2044, 2, 0, 0}, {0, 0, 1, 1}), glyph({4, 12, 8, 1}, {0, 2, 0, 0}, {1, 1, 1, 1}, 2)});
  c.frame.clear_colour = {0, 0, 0, 1};
  paint(c, pages);
  for (uint32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(bgra(c, 4 + x, 4)[2], int(x * 36)) << "exponent 1: the texel itself, at column " << x;
    EXPECT_EQ(bgra(c, 4 + x, 8)[0], 255) << "texels up to the page's last column";
    // From column 2044 on, texels 2048 and beyond read 0.
    EXPECT_EQ(bgra(c, 20 + x, 8)[0], x < 4 ? 255 : 0) << "past the page at column " << x;
    const float cov = float(x * 36) / 255.0f;
    EXPECT_NEAR(bgra(c, 4 + x, 12)[1], 255 * cov * cov, 0.51) << "exponent 2";
  }
}

TEST(CpuGlyph, PlainMasksUnderClipsAndLaterBoxes) {
  // Row 2 of the page: a ramp of 12 texels. White ink over black shows each texel's byte.
  std::vector<uint8_t> page(2048 * 4, 0);
  for (uint32_t x = 0; x < 12; ++x) page[2048 * 2 + x] = uint8_t(20 + x * 20);
  const std::span<const uint8_t> pages[] = {page};
  const Vec4 white{1, 1, 1, 1};
  struct Case {
    const char* what;
    Vec4 clip;
    bool box_after;  // an opaque red box over columns 64 and on, drawn after the glyph
    int right;       // the first column from which the glyph is not seen
  };
  const Case cases[] = {
      {"across a tile edge", kUnboundedClip, false, 70},
      {"clip ending at the tile edge", {0, 0, 64, 32}, false, 64},
      {"clip ending inside the glyph", {0, 0, 62, 32}, false, 62},
      {"a later opaque box over its right part", kUnboundedClip, true, 64},
  };
  for (const Case& k : cases) {
    Instance g = glyph({58, 5, 12, 1}, {0, 2, 0, 0}, white);
    g.clip = k.clip;
    std::vector<Instance> stream{g};
    if (k.box_after) stream.push_back(box(64, 0, 64, 32, {1, 0, 0, 1}));
    Canvas c(128, 32, stream);
    c.frame.clear_colour = {0, 0, 0, 1};
    paint(c, pages);
    for (uint32_t x = 58; x < 70; ++x) {
      const int want = int(x) < k.right ? 20 + int(x - 58) * 20 : 0;
      EXPECT_EQ(bgra(c, x, 5)[0], want) << k.what << ", column " << x;
      EXPECT_EQ(bgra(c, x, 5)[2], k.box_after && x >= 64 ? 255 : want) << k.what << ", column " << x;
      EXPECT_EQ(bgra(c, x, 4), (std::array<int, 4>{0, 0, k.box_after && x >= 64 ? 255 : 0, 255})) << k.what;
    }
  }
  // Wholly inside one tile, one group of eight a row (5 wide) or two (10, 12 and 16 wide), the
  // second row blank; the ramp's texels past a narrower glyph's width are not drawn.
  for (const float w : {5.0f, 10.0f, 12.0f, 16.0f}) {
    Canvas c(128, 32, {glyph({20, 5, w, 2}, {0, 2, 0, 0}, white)});
    c.frame.clear_colour = {0, 0, 0, 1};
    paint(c, pages);
    for (uint32_t x = 18; x < 38; ++x) {
      const int want = x >= 20 && x < 32 && float(x) < 20 + w ? 20 + int(x - 20) * 20 : 0;
      EXPECT_EQ(bgra(c, x, 5), (std::array<int, 4>{want, want, want, 255})) << w << " wide, column " << x;
      EXPECT_EQ(bgra(c, x, 6), (std::array<int, 4>{0, 0, 0, 255})) << w << " wide, column " << x;
    }
  }
}

TEST(CpuGlyph, EveryInkOfManyKeepsItsOwnSources) {
  // Twenty inks, more than the sixteen sets of mask sources kept, then the first two again
  // after theirs were dropped: each full texel shows its own ink's red byte over black.
  std::vector<uint8_t> page(2048 * 2, 0);
  page[0] = 255;
  const std::span<const uint8_t> pages[] = {page};
  auto ink = [](uint32_t i) { return Vec4{float(i) / 32.0f, 0, 0, 1}; };
  std::vector<Instance> stream;
  for (uint32_t i = 0; i < 20; ++i) stream.push_back(glyph({float(2 * i), 4, 1, 1}, {0, 0, 0, 0}, ink(i)));
  for (uint32_t i = 0; i < 2; ++i) stream.push_back(glyph({float(2 * i), 8, 1, 1}, {0, 0, 0, 0}, ink(i)));
  Canvas c(64, 32, stream);
  c.frame.clear_colour = {0, 0, 0, 1};
  paint(c, pages);
  for (uint32_t i = 0; i < 20; ++i) {
    const int want = int(std::nearbyint(255.0f * ink(i).x));
    EXPECT_EQ(bgra(c, 2 * i, 4), (std::array<int, 4>{0, 0, want, 255})) << "ink " << i;
    if (i < 2) {
      EXPECT_EQ(bgra(c, 2 * i, 8), (std::array<int, 4>{0, 0, want, 255})) << "ink " << i << " again";
    }
  }
}

TEST(CpuGlyph, RepeatedMasksDrawEveryTexelWhereverTheTilesCutThem) {
  // One 11 × 9 mask with blank texels, drawn whole inside a tile, then across each kind of
  // tile edge, then 9 wide from the same place: white ink over black shows each texel's byte.
  std::vector<uint8_t> page(2048 * 16, 0);
  auto texel = [](uint32_t x, uint32_t y) { return uint8_t((x * 23 + y * 41) % 7 == 0 ? 0 : 30 + x * 17 + y * 3); };
  uint64_t lit = 0;
  for (uint32_t y = 0; y < 9; ++y) {
    for (uint32_t x = 0; x < 11; ++x) page[2048 * (3 + y) + 5 + x] = texel(x, y);
  }
  const std::span<const uint8_t> pages[] = {page};
  struct Copy {
    float x, y, w;
  };
  const Copy copies[] = {{10, 10, 11}, {58, 2, 11}, {100, 28, 11}, {60, 58, 11}, {150, 40, 11}, {130, 70, 9}};
  std::vector<Instance> stream;
  for (const Copy& k : copies) stream.push_back(glyph({k.x, k.y, k.w, 9}, {5, 3, 0, 0}, {1, 1, 1, 1}));
  Canvas c(192, 96, stream);
  c.frame.clear_colour = {0, 0, 0, 1};
  c.frame.atlas_pages = pages;
  PaintThreads pool(1);
  const Result<StageResult> r = paint_dirty_tiles(pool, c.frame, c.bins, c.target(), all_tiles(c.bins));
  ASSERT_TRUE(r.ok());
  for (const Copy& k : copies) {
    for (uint32_t y = 0; y < 9; ++y) {
      for (uint32_t x = 0; x < uint32_t(k.w); ++x) {
        const int want = texel(x, y);
        lit += want != 0;
        EXPECT_EQ(bgra(c, uint32_t(k.x) + x, uint32_t(k.y) + y), (std::array<int, 4>{want, want, want, 255}))
            << "copy at " << k.x << ", " << k.y << ", texel " << x << ", " << y;
      }
      EXPECT_EQ(bgra(c, uint32_t(k.x + k.w), uint32_t(k.y) + y), (std::array<int, 4>{0, 0, 0, 255}))
          << "past the copy at " << k.x << ", " << k.y;
    }
  }
  EXPECT_EQ(r->stats.glyph_px, lit);
}

TEST(CpuGlyph, LongRunsDrawEveryGlyphWhicheverWayItGoes) {
  // Three 3 × 2 masks side by side on the page, some texels blank. 64 glyphs in one run but for
  // one of another ink: repeated masks, a mask first seen after forty glyphs, one at half a
  // texel (drawn another way), one of each row across the tile's right edge; and once more with
  // a later opaque box over some of them. White ink over black shows each texel's byte.
  std::vector<uint8_t> page(2048 * 4, 0);
  auto texel = [](uint32_t m, uint32_t x, uint32_t y) {
    return (m + x + y) % 4 == 0 ? 0 : int(40 + m * 60 + x * 9 + y * 5);
  };
  for (uint32_t m = 0; m < 3; ++m) {
    for (uint32_t y = 0; y < 2; ++y) {
      for (uint32_t x = 0; x < 3; ++x) page[2048 * (1 + y) + 4 * m + x] = uint8_t(texel(m, x, y));
    }
  }
  const std::span<const uint8_t> pages[] = {page};
  constexpr uint32_t kOtherInk = 56, kHalfTexel = 50;
  auto mask_of = [](uint32_t i) { return i < 40 ? i % 2 : i % 3; };
  auto place = [](uint32_t i) { return std::array<uint32_t, 2>{2 + 4 * (i % 16), 1 + 3 * (i / 16)}; };
  std::vector<Instance> stream;
  for (uint32_t i = 0; i < 64; ++i) {
    const auto [x, y] = place(i);
    const float u = float(4 * mask_of(i)) + (i == kHalfTexel ? 0.5f : 0.0f);
    const Vec4 ink = i == kOtherInk ? Vec4{0, 0, 1, 1} : Vec4{1, 1, 1, 1};
    stream.push_back(glyph({float(x), float(y), 3, 2}, {u, 1, 0, 0}, ink));
  }
  for (const bool boxed : {false, true}) {
    std::vector<Instance> s = stream;
    if (boxed) s.push_back(box(40, 0, 8, 32, {1, 0, 0, 1}));
    Canvas c(128, 32, s);
    c.frame.clear_colour = {0, 0, 0, 1};
    c.frame.atlas_pages = pages;
    PaintThreads pool(1);
    const Result<StageResult> r = paint_dirty_tiles(pool, c.frame, c.bins, c.target(), all_tiles(c.bins));
    ASSERT_TRUE(r.ok());
    uint64_t lit = 0;
    for (uint32_t i = 0; i < 64; ++i) {
      const auto [gx, gy] = place(i);
      for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 3; ++x) {
          const int t = texel(mask_of(i), x, y);
          lit += t != 0;
          const bool under = boxed && gx + x >= 40 && gx + x < 48;
          const std::array<int, 4> want = under ? std::array<int, 4>{0, 0, 255, 255}
                                          : i == kOtherInk ? std::array<int, 4>{t, 0, 0, 255}
                                                           : std::array<int, 4>{t, t, t, 255};
          EXPECT_EQ(bgra(c, gx + x, gy + y), want)
              << (boxed ? "boxed, " : "") << "glyph " << i << ", texel " << x << ", " << y;
        }
      }
    }
    if (!boxed) EXPECT_EQ(r->stats.glyph_px, lit);
  }
}

TEST(CpuGlyph, KeptMasksAreReadAgainWhenThePageMayHaveChanged) {
  // A 3 × 2 mask painted, its texels changed, painted again by the same threads: the second
  // picture shows the new texels where the page's stamp moved and where the frame has none.
  struct Case {
    const char* name;
    bool stamped;
  };
  for (const Case& k : {Case{"stamp renewed", true}, Case{"no stamps", false}}) {
    std::vector<uint8_t> page(2048 * 4, 0);
    for (uint32_t x = 0; x < 3; ++x) page[2048 + 1 + x] = page[4096 + 1 + x] = 100;
    const std::span<const uint8_t> pages[] = {page};
    uint64_t stamps[] = {7};
    Canvas c(64, 32, {glyph({4, 4, 3, 2}, {1, 1, 0, 0}, {1, 1, 1, 1})});
    c.frame.clear_colour = {0, 0, 0, 1};
    c.frame.atlas_pages = pages;
    if (k.stamped) c.frame.atlas_stamps = stamps;
    PaintThreads pool(1);
    KeptMasks kept;
    ASSERT_TRUE(paint_dirty_tiles(pool, c.frame, c.bins, c.target(), all_tiles(c.bins), &kept).ok());
    EXPECT_EQ(bgra(c, 5, 5), (std::array<int, 4>{100, 100, 100, 255})) << k.name;
    page[4096 + 2] = 200;
    stamps[0] = 8;
    ASSERT_TRUE(paint_dirty_tiles(pool, c.frame, c.bins, c.target(), all_tiles(c.bins), &kept).ok());
    EXPECT_EQ(bgra(c, 5, 5), (std::array<int, 4>{200, 200, 200, 255})) << k.name;
    EXPECT_EQ(bgra(c, 4, 5), (std::array<int, 4>{100, 100, 100, 255})) << k.name;
  }
}

TEST(CpuGlyph, SubpixelMasksBlendEachChannel) {
  std::vector<uint8_t> page(2048 * 2, 0);
  const uint8_t mask[9] = {255, 128, 0, 0, 0, 0, 40, 200, 90};  // three pixels of three texels
  std::copy(mask, mask + 9, page.begin());
  const std::span<const uint8_t> pages[] = {page};
  Instance lcd = glyph({4, 0, 3, 1}, {0, 0, 0, 0}, {0.8f, 0.4f, 0.2f, 1.0f}, 1.12f);
  lcd.radii.x = 1;
  Canvas c(64, 32, {lcd});
  c.frame.clear_colour = {0.5f, 0.5f, 0.5f, 1};
  c.frame.settings.atlas_mode = 1;
  paint(c, pages);
  // Pixel 0: channels take coverages 1, (128 / 255)^1.12 and 0, by the dual-source blend.
  auto channel = [](float d, float fill, float k) {
    const float s = std::nearbyint(std::clamp(255 * fill * k, 0.0f, 255.0f));
    const float f = std::nearbyint(std::clamp(255 * k, 0.0f, 255.0f)) / 255;
    return int(std::nearbyint(d * (1 - f) + s));
  };
  EXPECT_EQ(bgra(c, 4, 0)[2], channel(128, 0.8f, 1.0f));
  EXPECT_EQ(bgra(c, 4, 0)[3], 255);
  EXPECT_EQ(bgra(c, 4, 0)[1], channel(128, 0.4f, std::pow(128.0f / 255, 1.12f)));
  EXPECT_EQ(bgra(c, 4, 0)[0], channel(128, 0.2f, 0.0f));
  EXPECT_EQ(bgra(c, 5, 0), (std::array<int, 4>{128, 128, 128, 255})) << "three zero texels leave the pixel";
  // Without the per-channel setting the mask draws grayscale: every channel by the mean.
  Canvas g(64, 32, {lcd});
  g.frame.clear_colour = {0.5f, 0.5f, 0.5f, 1};
  paint(g, pages);
  const float mean = std::pow((40 + 200 + 90) / 3.0f / 255.0f, 1.12f);
  EXPECT_NEAR(bgra(g, 6, 0)[2], 255 * (0.8f * mean) + 128 * (1 - mean), 1.0);
  EXPECT_NEAR(bgra(g, 6, 0)[0], 255 * (0.2f * mean) + 128 * (1 - mean), 1.0);
}

TEST(CpuGlyph, TurnedIconsDrawOnlyInsideTheirQuad) {
  std::vector<uint8_t> page(2048 * 16, 255);  // a solid 16 × 16 icon
  const std::span<const uint8_t> pages[] = {page};
  Instance icon = glyph({20, 8, 16, 16}, {0, 0, 0, 0}, {1, 1, 1, 1});
  icon.params.x = float(M_PI / 4);
  Canvas c(64, 32, {icon});
  c.frame.clear_colour = {0, 0, 0, 1};
  paint(c, pages);
  EXPECT_EQ(bgra(c, 28, 16)[0], 255) << "the centre";
  EXPECT_EQ(bgra(c, 28, 6)[0], 255) << "a turned corner reaches above the quad";
  EXPECT_EQ(bgra(c, 21, 9)[0], 0) << "the quad's own corner lies outside the turned square";
}

TEST(CpuGlyph, OutlineGlyphsAreGrayInLayersAndPerChannelInTheFrame) {
  OutlineStore store;
  Path square{path_move(0, 0), path_line(10, 0), path_line(10, 10), path_line(0, 10), path_close()};
  const std::optional<OutlineRecordResult> rec = build_outline_from_path(square, 1.0, 0);
  ASSERT_TRUE(rec.has_value());
  const std::optional<uint32_t> at = outline_store_append(store, rec->texels, true);
  ASSERT_TRUE(at.has_value());
  const OutlineSnapshot snap = outline_store_snapshot(store);
  Instance o = glyph({10.25f, 4, 11, 12}, {}, {1, 1, 1, 1});
  o.radii = {10.25f, 14, 1, 1};  // pen at (10.25, 14), 1 rest pixel a unit
  o.border = {float(*at), 0, 0, 2};  // coverage by subpixel
  Instance begin = box(0, 0, 64, 32, {0, 0, 0, 0.999f}, 8);
  begin.params.w = 0;
  Instance end;
  end.params.y = 9;
  for (bool layered : {false, true}) {
    Canvas c(64, 32, layered ? std::vector<Instance>{begin, o, end} : std::vector<Instance>{o});
    c.frame.clear_colour = {0, 0, 0, 1};
    c.frame.settings.atlas_mode = 1;
    paint(c, {}, {}, &snap);
    // Column 10 is three quarters covered: by subpixel its red third sees less than its blue.
    const std::array<int, 4> edge = bgra(c, 10, 8);
    if (layered) {
      EXPECT_EQ(edge[0], edge[2]) << "grayscale inside a layer";
    } else {
      EXPECT_LT(edge[2], edge[0]) << "red less than blue on a left edge";
    }
    EXPECT_GE(bgra(c, 15, 8)[1], 254) << "inside";
    // Without outline records the glyph draws nothing (the painter refuses such frames).
    Canvas none(64, 32, {o});
    none.frame.clear_colour = {0, 0, 0, 1};
    paint(none);
    EXPECT_EQ(bgra(none, 15, 8)[1], 0);
  }
}

TEST(CpuImage, TexelConversions) {
  const SrgbByteTables& t = srgb_byte_tables();
  const uint8_t opaque[4] = {200, 100, 0, 255}, half[4] = {200, 100, 0, 128}, clear[4] = {200, 100, 50, 0};
  EXPECT_EQ(image_texel_colour(opaque, false), (Vec4{t.encode[200], t.encode[100], t.encode[0], 1}));
  const float a = 128.0f / 255.0f;
  EXPECT_EQ(image_texel_colour(half, false), (Vec4{t.encode[200] * a, t.encode[100] * a, t.encode[0] * a, a}));
  EXPECT_EQ(image_texel_colour(clear, false), (Vec4{}));
  EXPECT_EQ(image_texel_colour(clear, true), (Vec4{}));
  // Premultiplied: decoded, divided by alpha, encoded and multiplied again.
  const uint8_t pm[4] = {64, 32, 0, 128};
  const Vec4 c = image_texel_colour(pm, true);
  EXPECT_FLOAT_EQ(c.x, srgb_encode(t.decode[64] / a) * a);
  EXPECT_EQ(c.w, a);
}

TEST(CpuImage, SamplingClampsToThePicture) {
  // A 2 × 1 picture, red then blue, inside a wider page of green texels that must not bleed in.
  std::vector<uint8_t> texels = {0, 255, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255};
  const CpuImage page{texels, 4, 0, 0, 0};
  Instance im = box(0, 0, 20, 4, {0, 0, 0, 1}, 7);
  im.uv = {1, 0, 2, 1};
  Instance faint = im;
  faint.rect = {30, 0, 20, 4};
  faint.fill.w = 0.5f;
  Instance missing = im;
  missing.rect = {0, 10, 20, 4};
  missing.params.x = 5;
  Instance tiny = im;
  tiny.rect = {30, 10, 20, 4};
  tiny.uv = {1, 0, 0.5f, 1};
  Canvas c(64, 32, {im, faint, missing, tiny});
  c.frame.clear_colour = {0, 0, 0, 0};
  paint(c, {}, std::span<const CpuImage>(&page, 1));
  EXPECT_EQ(bgra(c, 0, 1), (std::array<int, 4>{0, 0, 255, 255})) << "left of the first texel centre: red alone";
  EXPECT_EQ(bgra(c, 19, 1), (std::array<int, 4>{255, 0, 0, 255})) << "right of the last: blue alone";
  const std::array<int, 4> mid = bgra(c, 10, 1);
  EXPECT_GT(mid[0], 0);
  EXPECT_GT(mid[2], 0);
  EXPECT_EQ(mid[1], 0) << "no green from the page around the picture";
  // Opaque texels are E[c], a hair under 1 for 255: half of it rounds down.
  const int half_red = int(std::nearbyint(srgb_byte_tables().encode[255] * 0.5f * 255));
  EXPECT_EQ(bgra(c, 30, 1), (std::array<int, 4>{0, 0, half_red, 128})) << "at opacity 0.5";
  EXPECT_EQ(bgra(c, 5, 11), (std::array<int, 4>{0, 0, 0, 0})) << "a picture the frame does not hold";
  EXPECT_EQ(bgra(c, 35, 11), (std::array<int, 4>{0, 0, 0, 0})) << "a footprint under one texel";
  // Texels past the end of the picture's bytes read transparent.
  const CpuImage cut{std::span<const uint8_t>(texels).first(6), 4, 0, 0, 0};
  Canvas d(64, 32, {im});
  d.frame.clear_colour = {0, 0, 0, 0};
  paint(d, {}, std::span<const CpuImage>(&cut, 1));
  EXPECT_EQ(bgra(d, 0, 1), (std::array<int, 4>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace zarn::cpu_boot::cpu_glyph_test
