// Vector shapes: the trim along the strokes' length, the stroke segments and the ear-clipped
// fills with their edge bits, and what the device draws of them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "zarn/src/runtime/paint/shape.h"
#include "zarn/tests/gpu_frame.h"
#include "zarn/tests/gpu_test_device.h"
#include "zarn/tests/png_write.h"

namespace zarn::paint_shape_test {
namespace {

const Color kInk{0, 0, 0, 1};

// The fourth field is the cap, left 0 here; a test that wants round caps sets it on the returned
// value.
StrokedPolyline stroke(std::vector<Point> pts, bool closed = false, float width = 1) {
  return StrokedPolyline{std::move(pts), width, uint8_t(closed ? 1 : 0), 0, kInk};
}

FilledPolygon fill(std::vector<Point> pts, Color c = kInk) { return FilledPolygon{std::move(pts), c}; }

// %g keeps six significant digits, so tiny float errors in a cut point do not reach the compared
// text. Two such numbers with their signs and exponents fit in the 48 bytes.
std::string points_text(const std::vector<Point>& pts) {
  std::string t;
  for (const Point& p : pts) {
    char b[48];
    std::snprintf(b, sizeof b, "(%g,%g)", p.x, p.y);
    t += b;
  }
  return t;
}

// Each subpath ends in a space, so the expected strings must end in one too. Of the paint only a
// fill's alpha is printed: a change to a stroke's width, cap or colour would not show here.
std::string shape_text(const Shape& s) {
  std::string t;
  for (const VectorShape& p : s.subpaths) {
    if (const auto* f = std::get_if<FilledPolygon>(&p)) {
      char b[32];
      std::snprintf(b, sizeof b, "fill a=%g ", f->color.a);
      t += b + points_text(f->points) + " ";
    } else {
      const auto& k = std::get<StrokedPolyline>(p);
      t += std::string(k.closed ? "closed " : "open ") + points_text(k.points) + " ";
    }
  }
  return t;
}

TEST(ShapeTrim, CutsStrokesAndFadesFills) {
  const float nan = std::nanf("");
  const std::vector<Point> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // Strokes of total length 100 before a fill.
  const std::vector<VectorShape> before_fill = {stroke({{0, 0}, {60, 0}}), stroke({{0, 5}, {40, 5}}), fill(square)};
  // start and end are fractions of the strokes' summed length. The open stroke of length 20 cut
  // from 0.25 to 0.75 keeps 5 to 15, hence (5,0)(10,0)(10,5). The closed square counts 40 with its
  // closing side, so 0.8 starts at 32, 2 units down that side from (0,10), at (0,8). A cut closed
  // stroke comes out open.
  struct Case {
    const char* what;
    std::vector<VectorShape> subpaths;
    float start, end;
    std::string result;
  } cases[] = {
      {"untrimmed", {stroke({{0, 0}, {10, 0}, {10, 10}}, true)}, 0, 1, "closed (0,0)(10,0)(10,10) "},
      {"a NaN start is 0", {stroke({{0, 0}, {10, 0}, {10, 10}}, true)}, nan, 1, "closed (0,0)(10,0)(10,10) "},
      {"the middle half of an open stroke", {stroke({{0, 0}, {10, 0}, {10, 10}})}, 0.25f, 0.75f, "open (5,0)(10,0)(10,5) "},
      {"half a closed square, its closing side counted", {stroke(square, true)}, 0, 0.5f, "open (0,0)(10,0)(10,10) "},
      {"the closing side itself", {stroke(square, true)}, 0.8f, 1, "open (0,8)(0,0) "},
      {"a fill 4 units into its fade", before_fill, 0, 0.96f, "open (0,0)(60,0) open (0,5)(36,5) fill a=0.5 " +
           points_text(square) + " "},
      {"a fill not yet reached", before_fill, 0, 0.92f, "open (0,0)(60,0) open (0,5)(32,5) "},
      {"a stroke beyond the end", before_fill, 0, 0.5f, "open (0,0)(50,0) "},
      {"a stroke before the start", before_fill, 0.7f, 1, "open (10,5)(40,5) fill a=1 " + points_text(square) + " "},
      {"no strokes: fills take the end as alpha", {fill(square)}, 0, 0.25f, "fill a=0.25 " + points_text(square) + " "},
      {"a fill before any stroke stays whole", {fill(square), stroke({{0, 0}, {10, 0}})}, 0, 0.5f,
       "fill a=1 " + points_text(square) + " open (0,0)(5,0) "},
      {"an empty range", {stroke({{0, 0}, {10, 0}})}, 0.5f, 0.5f, ""},
  };
  for (const Case& c : cases) {
    // before_fill has 100 units of stroke, so its ends read as lengths. At 96 the second stroke
    // keeps 36 of its 40 units and the fill has alpha 0.5; at 92 the fill is left out, and at 100
    // it is whole.
    const Shape s = build_shape_path(c.subpaths, ViewBox{24, 24}, c.start, c.end);
    EXPECT_EQ(shape_text(s), c.result) << c.what;
    EXPECT_EQ(s.view_box, (ViewBox{24, 24})) << c.what;
  }
}

// The text keeps the order of the triangles and of the points in each, so a triangulation that
// covers the same area in another order fails the comparison.
std::string triangles_text(const std::vector<FillTriangle>& ts) {
  std::string t;
  for (const FillTriangle& x : ts)
    t += "(" + std::to_string(x.points[0]) + "," + std::to_string(x.points[1]) + "," + std::to_string(x.points[2]) + ")" +
         std::to_string(x.edges) + " ";
  return t;
}

TEST(ShapeFill, EarClippingAndEdgeBits) {
  // Bit 1 stands for the side from the first to the second point, 2 for second to third, 4 for
  // third to first, and is set where that side is on the outline. In the square, (3,0,1) has the
  // outline sides 3-0 and 0-1, giving 3, while 1-3 is the diagonal.
  struct Case {
    const char* what;
    std::vector<Point> points;
    const char* triangles;  // (points) edge bits
  } cases[] = {
      {"too few points", {{0, 0}, {1, 1}}, ""},
      {"one triangle", {{0, 0}, {4, 0}, {0, 4}}, "(0,1,2)7 "},
      {"a square: the diagonal is shared", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, "(3,0,1)3 (1,2,3)3 "},
      {"the square the other way round", {{0, 10}, {10, 10}, {10, 0}, {0, 0}}, "(3,0,1)3 (1,2,3)3 "},
      {"a point on the first side", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, "(4,0,1)3 (4,1,2)2 (2,3,4)3 "},
      {"four collinear points: the redundant one goes", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, "(1,2,3)3 "},
      {"an L", {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}, "(0,1,2)3 (0,2,3)2 (0,3,4)2 (0,4,5)6 "},
  };
  for (const Case& c : cases) EXPECT_EQ(triangles_text(triangulate_fill(c.points)), c.triangles) << c.what;
}

// The L's triangles cover its arms and leave the notch: every point inside the L lies in
// exactly one triangle, every point of the notch in none.
TEST(ShapeFill, TheLShapeCoversItselfOnce) {
  const std::vector<Point> l = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  const std::vector<FillTriangle> ts = triangulate_fill(l);
  ASSERT_EQ(ts.size(), 4u);
  // The point is inside when it lies on the same side of all three edges. Either sign is accepted,
  // so winding does not matter; the strict comparisons make a point on an edge belong to no
  // triangle.
  auto inside = [&](const FillTriangle& t, Point p) {
    auto side = [](Point a, Point b, Point q) { return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x); };
    const Point a = l[t.points[0]], b = l[t.points[1]], c = l[t.points[2]];
    const float s0 = side(a, b, p), s1 = side(b, c, p), s2 = side(c, a, p);
    return (s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0);
  };
  // A grid that misses the triangles' shared edges.
  for (float y = 0.17f; y < 10; y += 0.5f)
    for (float x = 0.31f; x < 10; x += 0.5f) {
      // Enough to describe the L because the grid stays within 0 to 10 both ways: the notch is
      // where both coordinates are 4 or more.
      const bool in_l = x < 4 || y < 4;
      int n = 0;
      for (const FillTriangle& t : ts) n += inside(t, {x, y}) ? 1 : 0;
      EXPECT_EQ(n, in_l ? 1 : 0) << x << "," << y;
    }
}

InstanceStream painted(const Shape& s, const ShapePlacement& at = {}, float opacity = 1, bool srgb = false) {
  InstanceStream out;
  paint_shape(out, s, at, srgb, {0, 0, 100, 100}, {0, 0, 0, 0}, opacity);
  return out;
}

TEST(ShapePaint, StrokeSegments) {
  // half_width is half the width times stroke_scale; grow is that, but at least 0.5, plus 1. Width
  // 0.4 gives 0.2 and 1.5, width 2 scaled by 3 gives 3 and 4. An open line of n points has n - 1
  // segments, a closed one n, so a single closed point makes a segment of no length.
  struct Case {
    const char* what;
    StrokedPolyline stroke;
    float stroke_scale;
    size_t segments;
    float half_width, grow;
  } cases[] = {
      {"width 2", stroke({{10, 10}, {20, 10}}, false, 2), 1, 1, 1, 2},
      {"width 0.4: at least half a pixel around", stroke({{10, 10}, {20, 10}}, false, 0.4f), 1, 1, 0.2f, 1.5f},
      {"scaled by 3", stroke({{10, 10}, {20, 10}}, false, 2), 3, 1, 3, 4},
      {"three points, open", stroke({{0, 0}, {5, 0}, {5, 5}}), 1, 2, 0.5f, 1.5f},
      {"three points, closed", stroke({{0, 0}, {5, 0}, {5, 5}}, true), 1, 3, 0.5f, 1.5f},
      {"one point, open: nothing", stroke({{3, 3}}), 1, 0, 0, 0},
      {"one point, closed: a dot", stroke({{3, 3}}, true), 1, 1, 0.5f, 1.5f},
      {"no points, closed: nothing", stroke({}, true), 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The points are placed at scale 1 whatever stroke_scale is, so the scaled case changes the
    // thickness alone.
    const InstanceStream s = painted(Shape{{c.stroke}, {}}, {0, 0, 1, 1, c.stroke_scale});
    ASSERT_EQ(s.instances.size(), c.segments) << c.what;
    // The cases that draw nothing have no first instance to read.
    if (!c.segments) continue;
    const Instance& i = s.instances[0];
    EXPECT_EQ(i.params, (Vec4{c.half_width, 5, 0, 1})) << c.what;
    // radii holds the segment's two ends, (x, y) and (z, w), which may run either way, hence the
    // min and max. From (10,10) to (20,10) with grow 2, the rect is 8, 8 with size 14 by 4.
    const float x0 = std::min(i.radii.x, i.radii.z) - c.grow, y0 = std::min(i.radii.y, i.radii.w) - c.grow;
    EXPECT_EQ(i.rect.x, x0) << c.what;
    EXPECT_EQ(i.rect.y, y0) << c.what;
    EXPECT_EQ(i.rect.z, std::max(i.radii.x, i.radii.z) + c.grow - x0) << c.what;
    EXPECT_EQ(i.rect.w, std::max(i.radii.y, i.radii.w) + c.grow - y0) << c.what;
  }
  // Round caps, the points placed, the colour premultiplied at the opacity.
  StrokedPolyline round = stroke({{1, 2}, {3, 4}});
  round.cap = 1;
  round.color = {1, 0.5f, 0, 0.5f};
  const InstanceStream s = painted(Shape{{round}, {}}, {10, 20, 2, 3, 1}, 0.5f);
  ASSERT_EQ(s.instances.size(), 1u);
  // Each point is scaled, then moved: 10 + 1 * 2 = 12 and 20 + 2 * 3 = 26 for the first one.
  EXPECT_EQ(s.instances[0].radii, (Vec4{12, 26, 16, 32}));
  EXPECT_EQ(s.instances[0].params.z, 1.0f);
  // Alpha 0.5 at opacity 0.5 gives 0.25, which also multiplies the colour: 1 becomes 0.25 and 0.5
  // becomes 0.125.
  EXPECT_EQ(s.instances[0].fill, (Vec4{0.25f, 0.125f, 0, 0.25f}));
  EXPECT_EQ(s.instances[0].clip, (Vec4{0, 0, 100, 100}));
}

TEST(ShapePaint, FillTrianglesAndFaintPaths) {
  const Shape square{{fill({{0, 0}, {10, 0}, {10, 10}, {0, 10}})}, {}};
  const InstanceStream s = painted(square, {5, 5, 2, 2, 1});
  ASSERT_EQ(s.instances.size(), 2u);
  const Instance& t = s.instances[0];  // (3, 0, 1)
  // For a fill triangle params.x carries the edge bits, here 3, where a stroke has its half width.
  EXPECT_EQ(t.params, (Vec4{3, 6, 0, 1}));
  // The first two corners go in radii and the third in uv. Points 3, 0 and 1 land on (5,25), (5,5)
  // and (25,5), and the rect is their bounding box with no margin.
  EXPECT_EQ(t.radii, (Vec4{5, 25, 5, 5}));
  EXPECT_EQ(t.uv, (Vec4{25, 5, 0, 0}));
  EXPECT_EQ(t.rect, (Vec4{5, 5, 20, 20}));
  // Alpha times opacity at or below 0.0005 draws nothing.
  Shape faint = square;
  // At opacity 0.5 this comes to 0.0004, under the limit; at opacity 1 it stays at 0.0008 and both
  // triangles are drawn.
  std::get<FilledPolygon>(faint.subpaths[0]).color.a = 0.0008f;
  EXPECT_TRUE(painted(faint, {}, 0.5f).instances.empty());
  EXPECT_EQ(painted(faint, {}, 1).instances.size(), 2u);
}

// On the device: a stroked zig-zag with round caps, an L and a star, filled; the shared
// triangle edges leave no seam and no doubled pixel.
TEST(ShapePaint, DrawnOnTheDevice) {
  ZARN_NEED_GPU(ctx);
  const Color half{0.1f, 0.3f, 0.8f, 0.5f};
  Shape shape{{fill({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}, half),
               StrokedPolyline{{{14, 2}, {18, 9}, {22, 2}, {26, 9}}, 1.5f, 0, 1, kInk}},
              ViewBox{32, 12}};
  std::vector<Point> star;
  // Ten points a tenth of a turn apart, alternating radius 5 and 2 around (26, 6), beginning with
  // the tip at (26, 1).
  for (int k = 0; k < 10; ++k) {
    const float r = k % 2 ? 2.0f : 5.0f, a = float(k) * 0.6283185f - 1.5707964f;
    star.push_back({26 + r * std::cos(a), 6 + r * std::sin(a)});
  }
  shape.subpaths.push_back(fill(star, half));
  InstanceStream s;
  // At scale 4 the 32 by 12 view box fills the 128 by 48 frame, so a pixel checked below is a
  // shape coordinate times 4: the star's middle (26, 6) is pixel (104, 24).
  paint_shape(s, shape, {0, 0, 4, 4, 4}, false, kUnboundedClip, {0, 0, 0, 0}, 1);
  const render::testing::Rendered img = render::testing::render_frame(*ctx, s.instances, 128, 48);
  EXPECT_TRUE(zarn::testing::write_png(std::string(TEST_BINARY_DIR) + "/gpu_shapes.png", img.px, img.w, img.h));
  // Inside the L's two arms: half alpha everywhere, where its triangles meet too.
  for (uint32_t y = 1; y < 39; ++y)
    for (uint32_t x = 1; x < 15; ++x) EXPECT_EQ(img.at(x, y)[3], 128) << x << "," << y;
  // The loops stop a pixel short of the L's outer sides, where edge smoothing could change the
  // alpha. Inside, a pixel blended twice would come to about 0.75, or 191, and a seam would fall
  // below 128.
  for (uint32_t y = 1; y < 15; ++y)
    for (uint32_t x = 15; x < 39; ++x) EXPECT_EQ(img.at(x, y)[3], 128) << x << "," << y;
  EXPECT_EQ(img.at(30, 30)[3], 0) << "the notch";
  EXPECT_EQ(img.at(104, 24)[3], 128) << "the star's middle";
  // This is the zig-zag's lower corner (18, 9), where two segments of opaque ink meet, so the
  // overlap cannot raise the alpha further.
  EXPECT_EQ(img.at(72, 36)[3], 255) << "the stroke";
}

}  // namespace
}  // namespace zarn::paint_shape_test
