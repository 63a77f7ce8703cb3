/*
 * Checks thin strokes at three levels: which strokes count as hairlines, what coverage bytes a
 * hairline leaves in a canvas, and how a canvas's scratch buffer is merged into its layer. The
 * coverage tests send short paths through one helper that forces the hairline route on a fresh
 * canvas. Their expected bytes follow from the distance between the line and the pixel centres,
 * which lie at i + 0.5. The last test joins the choice and the drawing over a row of icons and can
 * save the row as a picture.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zarn/src/text/hairline.h"
#include "zarn/tests/png_write.h"

namespace zarn::text_hairline_test {
namespace {

Path circle(double cx, double cy, double r) {
  // Distance from each quarter point to its cubic handle, measured along the tangent; for r = 8 it
  // is about 4.42. The path starts and ends at (cx + r, cy), so the close adds no edge of its own.
  const double k = 0.5522847498 * r;
  return {path_move(cx + r, cy),
          path_cubic(cx + r, cy + k, cx + k, cy + r, cx, cy + r),
          path_cubic(cx - k, cy + r, cx - r, cy + k, cx - r, cy),
          path_cubic(cx - r, cy - k, cx - k, cy - r, cx, cy - r),
          path_cubic(cx + k, cy - r, cx + r, cy - k, cx + r, cy),
          path_close()};
}

Affine rotate45_about(double cx, double cy) {
  const double c = std::sqrt(0.5);
  // The last two values move the turned centre back onto itself. About (12, 12) they are 12 and
  // about -4.97, and (20, 12) goes to about (17.66, 17.66).
  return Affine{c, c, -c, c, cx - c * cx + c * cy, cy - c * cx - c * cy};
}

TEST(Hairline, WhichStrokesAreHairlines) {
  const Path square3 = {path_move(4, 4), path_line(20, 4), path_line(20, 20), path_line(4, 20), path_close()};
  const Path square4 = {path_move(4, 4), path_line(20, 4), path_line(20, 20), path_line(4, 20), path_line(4, 4),
                        path_close()};
  // The last line stops at (4, 5), one unit short of the start, so the close has to add a fifth
  // edge and the outline is no longer four alternating sides.
  const Path square4_open = {path_move(4, 4), path_line(20, 4), path_line(20, 20), path_line(4, 20),
                             path_line(4, 5), path_close()};
  const Path not_closed = {path_move(4, 4), path_line(20, 4), path_line(20, 20), path_line(4, 20)};
  // The first two edges both run along y = 4 and the third is slanted, so horizontal and vertical
  // edges do not alternate.
  const Path zigzag = {path_move(4, 4), path_line(20, 4), path_line(30, 4), path_line(4, 20), path_close()};
  struct Case {
    const char* name;
    Path path;
    Affine t;
    // Width before the transform is applied: 2 scaled by 0.5 is judged as 1. The limit of 1 is
    // itself included, as the 1.01 case shows.
    double width;
    bool hairline;
  };
  const Case cases[] = {
      {"circle at width 1", circle(12, 12, 8), {}, 1.0, true},
      {"circle at width 1.01", circle(12, 12, 8), {}, 1.01, false},
      {"circle at width 2 scaled by 0.5", circle(12, 12, 8), Affine{0.5, 0, 0, 0.5, 0, 0}, 2.0, true},
      {"thin square: three lines and a close", square3, {}, 1.0, false},
      {"thin square: four lines back to the start", square4, {}, 1.0, false},
      {"four lines that miss the start", square4_open, {}, 1.0, true},
      {"square rotated 45 degrees", square3, rotate45_about(12, 12), 1.0, true},
      {"square without a close", not_closed, {}, 1.0, true},
      {"two neighbouring edges of one kind", zigzag, {}, 1.0, true},
      {"thick square", square3, {}, 2.0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(stroke_is_hairline(IconPath{c.path, c.t}, c.width), c.hairline) << c.name;
  const std::array<EdgeKind, 4> alternating{EdgeKind::Horizontal, EdgeKind::Vertical, EdgeKind::Horizontal,
                                            EdgeKind::Vertical};
  const std::array<EdgeKind, 4> wrapping{EdgeKind::Horizontal, EdgeKind::Vertical, EdgeKind::Horizontal,
                                         EdgeKind::Horizontal};
  EXPECT_FALSE(edge_kinds_repeat(alternating));
  EXPECT_TRUE(edge_kinds_repeat(wrapping));  // the last and the first are neighbours too
}

// Layers are stored row by row, n bytes each. The cast widens y before the multiplication, so the
// product is not computed in 32 bits.
uint8_t at(const IconCanvas& c, uint32_t x, uint32_t y) { return c.layer[size_t(y) * c.n + x]; }

IconCanvas hairline(const Path& path, double width, uint32_t n = 16) {
  IconCanvas c = icon_canvas_new(n);
  // Passing true as the fourth argument picks the hairline route without asking
  // stroke_is_hairline, so even shapes that function would refuse can be drawn here. The path has
  // no transform, so width is already in pixels.
  rasterize_icon_path(c, IconPath{path, {}}, IconPaint{true, FillRule::NonZero, {}}, true, 1.0, width);
  return c;
}

TEST(Hairline, CoverageAcrossAndAlongTheLine) {
  // y = 5.5 is the centre line of row 5. Rows 4 and 6 have their centres a full pixel away, which
  // is where coverage reaches 0.
  const Path through_centres = {path_move(2, 5.5), path_line(14, 5.5)};
  IconCanvas full = hairline(through_centres, 1.0);
  EXPECT_EQ(at(full, 8, 5), 255);
  EXPECT_EQ(at(full, 8, 4), 0);
  EXPECT_EQ(at(full, 8, 6), 0);
  IconCanvas half = hairline(through_centres, 0.5);
  EXPECT_EQ(at(half, 8, 5), 128);  // 127.5 rounds up
  // Between two rows it falls off linearly across one pixel.
  IconCanvas between = hairline({path_move(2, 6), path_line(14, 6)}, 1.0);
  // y = 6 is the border of rows 5 and 6, half a pixel from both centres, so each gets 0.5 × 255 =
  // 127.5, rounded to 128.
  EXPECT_EQ(at(between, 8, 5), 128);
  EXPECT_EQ(at(between, 8, 6), 128);
  // An open end: the pixel centred on it is half covered; half a pixel further, nothing.
  IconCanvas ends = hairline({path_move(2.5, 5.5), path_line(10.5, 5.5)}, 1.0);
  EXPECT_EQ(at(ends, 10, 5), 128);
  EXPECT_EQ(at(ends, 2, 5), 128);
  EXPECT_EQ(at(ends, 11, 5), 0);
  EXPECT_EQ(at(ends, 6, 5), 255);
}

TEST(Hairline, SeparateLinesUniteAtTheirCorner) {
  IconCanvas c = hairline({path_move(2.5, 2.5), path_line(8.5, 2.5), path_line(8.5, 8.5)}, 1.0);
  // Pixel (8, 2) is centred on the shared end of both lines. 0.75 × 255 = 191.25 gives 191, so the
  // union is taken before rounding: joining two bytes of 128 by the merge formula tested below
  // would give 128 + 128 − 64 = 192.
  EXPECT_EQ(at(c, 8, 2), 191);  // 0.5 ∪ 0.5 = 0.75
  EXPECT_EQ(at(c, 5, 2), 255);
  EXPECT_EQ(at(c, 8, 5), 255);
}

TEST(Hairline, ClosedCurvesHaveNoEnds) {
  // The loop starts and ends at (14.5, 8.5), the centre of a pixel on it.
  IconCanvas c = hairline(circle(8.5, 8.5, 6), 1.0);
  // An end at this pixel would leave it partly covered. The bound is 250 rather than 255 to leave
  // some room for the approximation of the curve.
  EXPECT_GE(at(c, 14, 8), 250);
  EXPECT_GE(at(c, 2, 8), 250);
  EXPECT_EQ(at(c, 8, 8), 0);
  // The same curves left open fade at their ends.
  Path open = circle(8.5, 8.5, 6);
  // Removes just the close. The last point still equals the first, so the verb alone decides
  // whether the loop has ends. Two half-covered ends unite to about 191, hence the bound of 200
  // below.
  open.pop_back();
  IconCanvas o = hairline(open, 1.0);
  EXPECT_LT(at(o, 14, 8), 200);
  // A close after a line joins nothing: the gap gets its own line.
  IconCanvas gap = hairline({path_move(2.5, 2.5), path_line(10.5, 2.5), path_line(10.5, 10.5), path_close()}, 1.0);
  EXPECT_EQ(at(gap, 6, 6), 255);  // on the diagonal back to the start
  // A lone move draws nothing.
  IconCanvas none = hairline({path_move(5, 5)}, 1.0);
  EXPECT_TRUE(std::all_of(none.layer.begin(), none.layer.end(), [](uint8_t v) { return v == 0; }));
}

TEST(Hairline, MergeIsAUnionScaledByAlpha) {
  IconCanvas c = icon_canvas_new(2);
  c.layer = {0, 100, 255, 128};
  c.scratch = {255, 100, 10, 128};
  // Second entry worked through: r = 50, r × l / 255 = 19.6, floored to 19, so 50 + 100 − 19 =
  // 131. The third shows that a full layer byte stays at 255.
  merge_scratch(c, 0.5);
  // r = round(scratch × 0.5) = 128, 50, 5, 64; layer = min(255, r + l − floor(r × l / 255)).
  EXPECT_EQ(c.layer, (std::vector<uint8_t>{128, 131, 255, 160}));
}

TEST(Hairline, IconSheet) {
  // Fills, a stroke, hairlines of several widths and an axis-aligned box, side by side at 24 px.
  const uint32_t n = 24;
  struct Item {
    Path path;
    Affine t;
    bool stroke;
    double width;
  };
  const Path box = {path_move(4, 4), path_line(20, 4), path_line(20, 20), path_line(4, 20), path_close()};
  const std::vector<Item> items = {
      {circle(12, 12, 8), {}, false, 0},
      {circle(12, 12, 8), {}, true, 2},
      {circle(12, 12, 8), {}, true, 1},
      {circle(12, 12, 8), {}, true, 0.5},
      {{path_move(3, 21), path_line(21, 3)}, {}, true, 1},
      {box, {}, true, 1},
      {box, rotate45_about(12, 12), true, 1},
  };
  std::vector<uint8_t> rgba;
  // Each icon takes 24 columns plus a gap of 2, so seven icons make a sheet 182 pixels wide.
  const uint32_t w = uint32_t(items.size()) * (n + 2);
  // Starting from 255 keeps the gaps white and every pixel opaque, since the loop below writes
  // just the three colour bytes.
  rgba.assign(size_t(w) * n * 4, 255);
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    IconPath ip{it.path, it.t};
    IconPaint paint;
    paint.stroke = it.stroke;
    paint.stroke_style.width = it.width;
    // The stroke test comes first, so the filled circle, whose width is 0, is not taken for a
    // hairline.
    const bool hair = it.stroke && stroke_is_hairline(ip, it.width);
    IconCanvas c = icon_canvas_new(n);
    // The drawing call wants the width in device pixels, while stroke_is_hairline above takes the
    // untransformed width together with the path's transform.
    rasterize_icon_path(c, ip, paint, hair, 1.0, stroke_device_width(it.t, it.width));
    uint64_t total = 0;
    for (uint32_t y = 0; y < n; ++y) {
      for (uint32_t x = 0; x < n; ++x) {
        // Inverts coverage so that ink is dark on white: 255 becomes 0.
        const uint8_t v = uint8_t(255 - c.layer[y * n + x]);
        total += c.layer[y * n + x];
        // Byte offset in the shared sheet. For i = 2, x = 3, y = 1 it is (182 + 52 + 3) × 4 = 948.
        uint8_t* p = &rgba[(size_t(y) * w + i * (n + 2) + x) * 4];
        p[0] = p[1] = p[2] = v;
      }
    }
    EXPECT_GT(total, 0u) << i;
  }
  // The picture is for looking at. Without the variable no file is written, and the ink checks
  // above have already run.
  if (const char* dir = std::getenv("ZARN_TEST_PNG_DIR")) {
    testing::write_png(std::string(dir) + "/icons.png", rgba, w, n);
  }
}

}  // namespace
}  // namespace zarn::text_hairline_test
