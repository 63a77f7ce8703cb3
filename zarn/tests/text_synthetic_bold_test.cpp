/*
 * Checks the arithmetic that decides how far a glyph is thickened, then the geometry that applies
 * it, then the masks that come out. Synthetic bold adds a stroke to the filled outline, while
 * contrast darkening moves the outline itself. The geometry tests use shapes whose results can be
 * worked out by hand; the glyph test takes real outlines and compares total coverage.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numeric>

#include "zarn/src/text/glyph_state.h"
#include "zarn/src/text/path_raster.h"
#include "zarn/src/text/synthetic_bold.h"
#include "zarn/tests/png_write.h"
#include "zarn/tests/text_font_files.h"

namespace zarn::text_synthetic_bold_test {
namespace {

using namespace zarn::testing;

TEST(SyntheticBold, Width) {
  struct Case {
    float size, width;
  };
  // The widths fit size times a ratio: 1/24 up to 9, 1/32 from 36, linear in between. At 12 the
  // share is (12 - 9) / 27 = 1/9, so the ratio is 1/24 - 1/864 = 0.040509 and the width 0.486111.
  const Case cases[] = {{4, 4.0f / 24}, {9, 0.375f}, {12, 0.48611113f}, {36, 1.125f}, {100, 3.125f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(synthetic_bold_width(c.size), c.width) << c.size;
  EXPECT_EQ(synthetic_bold_width(36), 1.125f);  // exactly size / 32
}

TEST(ContrastDarkening, KeyDarkening) {
  struct Case {
    const char* name;
    std::vector<uint8_t> luma;
    uint16_t color;
    uint8_t mode;
    bool on;
    float size;
    float want;
  };
  // The amount is size times a factor that runs from 0.0058 at class 0 to 0.0158 at class 4,
  // 0.0025 per class, capped at 0.3. Class 4 gives 0.2528 at 16 px; at 20 px it would give 0.316
  // and is cut. Colour index 9 with two bytes falls back to the first, class 2, hence 0.0108.
  const Case cases[] = {
      {"off", {4}, 0, 0, false, 16, 0},
      {"class 4 at 16 px", {0, 4}, 1, 0, true, 16, float(16 * 0.0158)},
      {"class 4 at 20 px is capped", {4}, 0, 0, true, 20, 0.3f},
      {"outline modes take 0.93 of it", {4}, 0, 4, true, 16, float(16 * 0.0158 * 0.93)},
      {"no luma bytes: class 0", {}, 7, 0, true, 16, float(16 * 0.0058)},
      {"a colour index past the bytes uses the first", {2, 4}, 9, 0, true, 10, float(10 * 0.0108)},
      {"classes above 4 count as 4", {9}, 0, 0, true, 10, float(10 * 0.0158)},
  };
  for (const Case& c : cases) {
    GlyphState g;
    g.luma_classes = c.luma;
    g.mode = c.mode;
    g.contrast_darkening = c.on;
    EXPECT_FLOAT_EQ(key_darkening(g, c.color, c.size), c.want) << c.name;
  }
  EXPECT_EQ(luma_darkening_factor({4}, 0), std::fma(1.0, 0.010000000000000002, 0.0058));
}

TEST(ContrastDarkening, EmboldenAmount) {
  auto sans = font_file(kDejaVuSans);
  struct Case {
    const char* name;
    uint8_t mode;
    bool small_cjk;
    uint8_t bold;
    bool darkening;
    bool vmetrics;
    float radius;
    bool hinted;
  };
  const double dark16 = std::min(16 * 0.0058, 0.30000001192092896);
  // Bold contributes half its width, since a stroke reaches equally to both sides of the outline:
  // at 16 px that is 0.6235 / 2 = 0.3117, and 0.0928 of darkening makes 0.4045. Mode 4 takes the
  // full darkening here, whereas key_darkening() above scales it by 0.93.
  const Case cases[] = {
      {"nothing", 0, false, 0, false, false, 0, false},
      {"bold only", 0, false, 1, false, false, float(double(synthetic_bold_width(16)) * 0.5), false},
      {"mode 3 darkening", 3, false, 0, true, true, float(0.93 * dark16), true},
      {"mode 3 small CJK", 3, true, 0, true, true, float(0.5 * dark16), false},
      {"mode 4: full darkening, no hint record", 4, false, 0, true, true, float(dark16), false},
      {"bold and darkening add", 0, false, 1, true, true,
       float(double(synthetic_bold_width(16)) * 0.5 + dark16), true},
  };
  for (const Case& c : cases) {
    GlyphState g;
    g.mode = c.mode;
    g.contrast_darkening = c.darkening;
    g.per_font_vmetrics = c.vmetrics;
    GlyphRunFont run = run_font(sans);
    run.synthetic_bold = c.bold;
    EmboldenAmount a = glyph_embolden_amount(g, run, {}, c.small_cjk, 16);
    EXPECT_FLOAT_EQ(a.radius, c.radius) << c.name;
    EXPECT_EQ(a.hint_record != 0, c.hinted) << c.name;
  }
  // An oblique run gets no hint record.
  GlyphState g;
  g.per_font_vmetrics = true;
  GlyphRunFont run = run_font(sans);
  run.oblique_angle = 12;
  EXPECT_EQ(glyph_embolden_amount(g, run, {}, false, 16).hint_record, 0u);
}

struct Bounds {
  double xmin = 1e9, ymin = 1e9, xmax = -1e9, ymax = -1e9;
};
// Reads only the end point of each element, not curve control points, so it is exact for
// straight-sided paths but not for curves in general.
Bounds bounds(const Path& p) {
  Bounds b;
  for (const PathElement& e : p) {
    if (e.verb == PathVerb::Close) continue;
    const PathPoint& q = path_end(e);
    b.xmin = std::min(b.xmin, q.x);
    b.xmax = std::max(b.xmax, q.x);
    b.ymin = std::min(b.ymin, q.y);
    b.ymax = std::max(b.ymax, q.y);
  }
  return b;
}

TEST(ContrastDarkening, OffsetMovesOutwardsInBothOrientations) {
  // One square walked both ways. Outwards lies on opposite sides of the walking direction, so an
  // offset that ignored the sign of the area would shrink one of them.
  const Path ccw = {path_move(0, 0), path_line(10, 0), path_line(10, 10), path_line(0, 10), path_close()};
  const Path cw = {path_move(0, 0), path_line(0, 10), path_line(10, 10), path_line(10, 0), path_close()};
  EXPECT_GT(path_signed_area2(ccw), 0);
  EXPECT_LT(path_signed_area2(cw), 0);
  for (const Path* p : {&ccw, &cw}) {
    const Path out = darkening_offset(*p, 0.5);
    const Bounds b = bounds(out);
    // Sides out by d, top up by 2d, bottom where it was.
    EXPECT_DOUBLE_EQ(b.xmin, -0.5);
    EXPECT_DOUBLE_EQ(b.xmax, 10.5);
    EXPECT_DOUBLE_EQ(b.ymin, 0);
    EXPECT_DOUBLE_EQ(b.ymax, 11);
    // 11 × 11, less a corner triangle of d² / 2 where each moved side joins the next.
    EXPECT_NEAR(path_signed_area2(out) / 2, 121 - 4 * 0.125, 1e-9);
  }
  // A quadratic contour keeps its orientation through the area of its curves.
  const Path round = {path_move(0, 0), path_quad(10, -10, 20, 0), path_quad(10, 10, 0, 0), path_close()};
  // The end points (0, 0), (20, 0) and (0, 0) lie on one line and enclose nothing, so the positive
  // sign can come only from the control points.
  EXPECT_GT(path_signed_area2(round), 0);
}

TEST(ContrastDarkening, CubicsAreCutAtTheirExtrema) {
  // An S-curve with a turn in x and turns in y: x first, then each part in y.
  CubicPiece s{{0, 0}, {30, 20}, {-20, 20}, {10, 0}};
  // x turns where 160t² - 160t + 30 = 0, at t = 0.25 and 0.75, which gives three pieces. y turns
  // at t = 0.5, inside the middle piece, so by hand the total is 1 + 2 + 1 = 4; the checks allow 4
  // or 5.
  auto xs = split_cubic_at_extrema(s, 0);
  EXPECT_EQ(xs.size(), 3u);
  size_t total = 0;
  for (const CubicPiece& p : xs) total += split_cubic_at_extrema(p, 1).size();
  EXPECT_LE(total, 5u);
  EXPECT_GT(total, xs.size());
  // Evenly spaced points make the derivative constant, so there is no turn to find. The piece must
  // come back whole, not as an empty list.
  CubicPiece straight{{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  EXPECT_EQ(split_cubic_at_extrema(straight, 0).size(), 1u);
  EXPECT_EQ(split_cubic_at_extrema(straight, 1).size(), 1u);
  // The pieces join up exactly.
  EXPECT_EQ(xs.front().p0, s.p0);
  EXPECT_EQ(xs.back().p3, s.p3);
  for (size_t i = 1; i < xs.size(); ++i) EXPECT_EQ(xs[i - 1].p3, xs[i].p0);
}

uint64_t sum(const CoverageMask& m) { return std::accumulate(m.pixels.begin(), m.pixels.end(), uint64_t{0}); }

// Takes the unhinted outline in font units and scales it by size / 2048, which is right only for a
// font with 2048 units per em, as DejaVu Sans has: 1024 units at 48 px become 24.
Path glyph_path(FontScaler& scaler, const text_engine::FontBlob& blob, char32_t c, double size) {
  const ScalerFace face{blob, 0, {}};
  auto path = scaler_outline(scaler, face, scaler_glyph_for_char(scaler, face, c), 0, ScalerHinting::None);
  EXPECT_TRUE(path);
  const double s = size / 2048;
  for (auto& e : *path) {
    for (auto& p : e.pts) p = {double(float(p.x * s)), double(float(p.y * s))};
  }
  return *path;
}

void paste(std::vector<uint8_t>& rgba, uint32_t w, const CoverageMask& m, int32_t ox, int32_t baseline) {
  for (uint32_t y = 0; y < m.height; ++y) {
    for (uint32_t x = 0; x < m.width; ++x) {
      const int64_t px = ox + m.left + x, py = baseline - m.top + y;
      if (px < 0 || px >= int64_t(w) || py < 0 || py * int64_t(w) * 4 >= int64_t(rgba.size())) continue;
      uint8_t* p = &rgba[(size_t(py) * w + size_t(px)) * 4];
      // Full coverage turns into black and none into white; the minimum below keeps the darker
      // value, so a mask does not erase one it overlaps.
      const uint8_t v = uint8_t(255 - m.pixels[y * m.width + x]);
      p[0] = std::min(p[0], v), p[1] = std::min(p[1], v), p[2] = std::min(p[2], v), p[3] = 255;
    }
  }
}

TEST(SyntheticBold, UnionOfFillAndStrokeThickensGlyphs) {
  FontScalerPtr scaler = font_scaler_new();
  auto sans = font_file(kDejaVuSans);
  // Regular, bold and darkened side by side: a row at 12 px, a row at 48 px.
  const uint32_t w = 480, h = 150;
  std::vector<uint8_t> rgba(size_t(w) * h * 4, 255);
  for (float size : {12.0f, 48.0f}) {
    int32_t x = 4;
    const int32_t baseline = size > 20 ? 130 : 30;
    for (char32_t c : {U'l', U'O', U'g'}) {
      const Path p = glyph_path(*scaler, sans, c, size);
      CoverageMask regular = fill_path_fitted(p, FillRule::NonZero);
      CoverageMask bold = synthetic_bold_mask(p, size);
      ASSERT_FALSE(bold.empty());
      // Half the bold width grows every edge; the stem of 'l' gains about one bold width.
      EXPECT_GT(sum(bold), sum(regular)) << char(c) << size;
      if (c == U'l') {
        // Coverage over 255 is area in pixels, and area over height is the mean width the stem
        // gained. At 48 px the bold width is 1.5, so a gain from 0.875 to 2.125 passes.
        const double gained = (double(sum(bold)) - double(sum(regular))) / 255 / (regular.height);
        EXPECT_NEAR(gained, synthetic_bold_width(size), 0.35 * synthetic_bold_width(size) + 0.1) << size;
      }
      // Darkening moves sides out by d and tops up by 2d.
      CoverageMask dark = fill_path_fitted(darkening_offset(p, 0.3), FillRule::NonZero);
      EXPECT_GT(sum(dark), sum(regular)) << char(c) << size;
      for (const CoverageMask* m : {&regular, &bold, &dark}) {
        paste(rgba, w, *m, x, baseline);
        x += int32_t(size * 0.8f) + 4;
      }
      x += int32_t(size * 0.5f);
    }
  }
  if (const char* dir = std::getenv("ZARN_TEST_PNG_DIR")) write_png(std::string(dir) + "/bold.png", rgba, w, h);
  // A path whose stroke covers nothing gives nothing, whatever its fill.
  EXPECT_TRUE(synthetic_bold_mask(Path{}, 16).empty());
}

}  // namespace
}  // namespace zarn::text_synthetic_bold_test

namespace zarn::text_synthetic_bold_test {
namespace {

TEST(PathRaster, FittedMasksAndTheirLimits) {
  // A 3 × 2 box at (1.5, 0.5): bounds floor/ceil to columns 1..5 and rows 0..3, half-covered edges.
  const Path box = {path_move(1.5, 0.5), path_line(4.5, 0.5), path_line(4.5, 2.5), path_line(1.5, 2.5), path_close()};
  CoverageMask m = fill_path_fitted(box, FillRule::NonZero);
  ASSERT_EQ(m.width, 4u);
  ASSERT_EQ(m.height, 3u);
  EXPECT_EQ(m.left, 1);
  EXPECT_EQ(m.top, 3);
  // Corners are covered 0.5 × 0.5, a quarter of 255, edges a half and the two inner pixels fully;
  // one step either way is allowed for rounding.
  const std::vector<uint8_t> want = {64, 128, 128, 64, 128, 255, 255, 128, 64, 128, 128, 64};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(m.pixels[i], want[i], 1) << i;
  // Even-odd leaves a hole where two contours overlap; non-zero does not.
  Path two = {path_move(0, 0), path_line(8, 0), path_line(8, 8), path_line(0, 8), path_close(),
              path_move(2, 2), path_line(6, 2), path_line(6, 6), path_line(2, 6), path_close()};
  // The index is row 4, column 4, inside both squares. Both run the same way, so the winding there
  // is 2: not zero, but even.
  EXPECT_EQ(fill_path_fitted(two, FillRule::NonZero).pixels[4 * 8 + 4], 255);
  EXPECT_EQ(fill_path_fitted(two, FillRule::EvenOdd).pixels[4 * 8 + 4], 0);
  // Nothing to cover, and a mask that would need more than 16 MiB.
  EXPECT_TRUE(fill_path_fitted(Path{path_move(1, 1), path_close()}, FillRule::NonZero).empty());
  const Path huge = {path_move(0, 0), path_line(5000, 0), path_line(5000, 5000), path_close()};
  // At a byte per pixel the bounds need 5000 × 5000 = 25,000,000 bytes, over the limit of
  // 16,777,216, and the result is an empty mask, not a cropped one.
  EXPECT_TRUE(fill_path_fitted(huge, FillRule::NonZero).empty());
  StrokeStyle thick;
  thick.width = 2;
  CoverageMask line = stroke_path_fitted(Path{path_move(0, 1), path_line(10, 1)}, thick);
  EXPECT_EQ(line.width, 10u);  // butt caps: no growth along the line
  EXPECT_EQ(line.height, 2u);
}

}  // namespace
}  // namespace zarn::text_synthetic_bold_test
