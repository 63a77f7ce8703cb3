#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "zarn/src/render/cpu_boot/num.h"
#include "zarn/src/text/outline/coverage.h"
#include "zarn/src/text/outline/build.h"

namespace zarn::cpu_boot::cpu_outline_test {
namespace {

struct Store {
  OutlineStore store;
  uint32_t rec = 0;
  OutlineSnapshot snap;
};

// The path (font units, y up) as a record in a fresh store.
Store store_of(const Path& path) {
  Store s;
  std::optional<OutlineRecordResult> r = build_outline_from_path(path, 1.0, 0);
  EXPECT_TRUE(r.has_value());
  if (!r) return s;
  std::optional<uint32_t> at = outline_store_append(s.store, r->texels, true);
  EXPECT_TRUE(at.has_value());
  s.rec = at.value_or(0);
  s.snap = outline_store_snapshot(s.store);
  return s;
}

// The coverage of the square box 2 hw a side centred at p.
float coverage(const OutlineSnapshot& t, uint32_t rec, uint32_t hint, V2 p, float scale, float r, float hw) {
  return outline_coverage(t, rec, hint, p.x, p.y, scale, r, hw, hw);
}

Path polygon(const std::vector<PathPoint>& pts) {
  Path p{path_move(pts[0].x, pts[0].y)};
  for (size_t i = 1; i < pts.size(); ++i) p.push_back(path_line(pts[i].x, pts[i].y));
  p.push_back(path_close());
  return p;
}

TEST(CpuOutline, SquareInsideOutsideAndEdges) {
  const Store s = store_of(polygon({{2, 2}, {12, 2}, {12, 12}, {2, 12}}));
  auto cov = [&](float x, float y) { return coverage(s.snap, s.rec, 0, {x, y}, 1.0f, 0.0f, 0.5f); };
  EXPECT_EQ(cov(7, 7), 1.0f) << "a box wholly inside";
  EXPECT_EQ(cov(20, 7), 0.0f) << "wholly outside";
  EXPECT_EQ(cov(7, -5), 0.0f) << "below every band";
  EXPECT_NEAR(cov(2, 7), 0.5f, 1e-6f) << "centred on the left edge";
  EXPECT_NEAR(cov(12.25f, 7), 0.25f, 1e-6f) << "a quarter over the right edge";
  EXPECT_NEAR(cov(2, 2), 0.25f, 1e-6f) << "on a corner";
  // A two-pixel box (a zoomed-out glyph) reaches twice as far.
  EXPECT_NEAR(coverage(s.snap, s.rec, 0, {1.5f, 7}, 1.0f, 0.0f, 1.0f), 0.25f, 1e-6f);
  // Twice the scale: the square spans 4..24 rest pixels.
  EXPECT_EQ(coverage(s.snap, s.rec, 0, {20, 20}, 2.0f, 0.0f, 0.5f), 1.0f);
  EXPECT_EQ(coverage(s.snap, s.rec, 0, {26, 20}, 2.0f, 0.0f, 0.5f), 0.0f);
}

TEST(CpuOutline, ReversedWindingAndHoles) {
  const std::vector<PathPoint> outer = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
  std::vector<PathPoint> reversed(outer.rbegin(), outer.rend());
  const Store a = store_of(polygon(outer)), b = store_of(polygon(reversed));
  for (float x : {-0.3f, 0.2f, 5.0f, 19.7f}) {
    for (float y : {0.1f, 10.0f, 19.9f}) {
      EXPECT_EQ(coverage(a.snap, a.rec, 0, {x, y}, 1, 0, 0.5f),
                coverage(b.snap, b.rec, 0, {x, y}, 1, 0, 0.5f))
          << x << "," << y;
    }
  }
  // A square with a square hole wound the other way: nothing inside the hole.
  Path ring = polygon(outer);
  const Path hole = polygon({{5, 5}, {5, 15}, {15, 15}, {15, 5}});
  ring.insert(ring.end(), hole.begin(), hole.end());
  const Store r = store_of(ring);
  EXPECT_EQ(coverage(r.snap, r.rec, 0, {10, 10}, 1, 0, 0.5f), 0.0f);
  EXPECT_EQ(coverage(r.snap, r.rec, 0, {2, 10}, 1, 0, 0.5f), 1.0f);
}

// The area of the polygon (counter-clockwise or not) inside the unit square at (x0, y0).
double clipped_area(const std::vector<PathPoint>& poly, double x0, double y0) {
  std::vector<PathPoint> p = poly;
  auto clip = [&](auto inside, auto cross) {
    std::vector<PathPoint> out;
    for (size_t i = 0; i < p.size(); ++i) {
      const PathPoint a = p[i], b = p[(i + 1) % p.size()];
      if (inside(a)) out.push_back(a);
      if (inside(a) != inside(b)) out.push_back(cross(a, b));
    }
    p = out;
  };
  auto at_x = [](PathPoint a, PathPoint b, double x) {
    return PathPoint{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
  };
  auto at_y = [](PathPoint a, PathPoint b, double y) {
    return PathPoint{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
  };
  clip([&](PathPoint q) { return q.x >= x0; }, [&](PathPoint a, PathPoint b) { return at_x(a, b, x0); });
  clip([&](PathPoint q) { return q.x <= x0 + 1; }, [&](PathPoint a, PathPoint b) { return at_x(a, b, x0 + 1); });
  clip([&](PathPoint q) { return q.y >= y0; }, [&](PathPoint a, PathPoint b) { return at_y(a, b, y0); });
  clip([&](PathPoint q) { return q.y <= y0 + 1; }, [&](PathPoint a, PathPoint b) { return at_y(a, b, y0 + 1); });
  double area = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const PathPoint a = p[i], b = p[(i + 1) % p.size()];
    area += a.x * b.y - b.x * a.y;
  }
  return std::fabs(area) / 2;
}

// The box filter is exact area coverage: a convex polygon's coverage of every pixel against
// the polygon clipped to the pixel.
TEST(CpuOutline, AgreesWithTheAreaOfEveryPixel) {
  std::vector<PathPoint> poly;
  for (int i = 0; i < 7; ++i) {
    const double a = i * 2 * M_PI / 7 + 0.3;
    poly.push_back({24 + 19 * std::cos(a), 24 + 17 * std::sin(a)});
  }
  const Store s = store_of(polygon(poly));
  double worst = 0;
  for (int row = 0; row < 48; ++row) {
    for (int col = 0; col < 48; ++col) {
      const float c = coverage(s.snap, s.rec, 0, {col + 0.5f, row + 0.5f}, 1, 0, 0.5f);
      worst = std::max(worst, std::fabs(c - clipped_area(poly, col, row)));
    }
  }
  EXPECT_LT(worst, 1e-4);
}

// Curved pieces: over a grid of pixels the box filter shares out exactly the outline's area, so
// the coverages of a ring of quadratics sum to the area the curves enclose.
TEST(CpuOutline, CurvesShareOutTheirArea) {
  Path path;
  const int n = 7;
  std::vector<PathPoint> on, ctrl;
  for (int i = 0; i < n; ++i) {
    const double a = i * 2 * M_PI / n, b = (i + 0.5) * 2 * M_PI / n;
    on.push_back({20 + 14 * std::cos(a), 20 + 14 * std::sin(a)});
    ctrl.push_back({20 + 17 * std::cos(b), 20 + 17 * std::sin(b)});
  }
  path.push_back(path_move(on[0].x, on[0].y));
  for (int i = 0; i < n; ++i) path.push_back(path_quad(ctrl[i].x, ctrl[i].y, on[(i + 1) % n].x, on[(i + 1) % n].y));
  path.push_back(path_close());
  double area = 0;  // the shoelace sum over a fine walk of every curve
  for (int i = 0; i < n; ++i) {
    const PathPoint p0 = on[i], p1 = ctrl[i], p2 = on[(i + 1) % n];
    PathPoint prev = p0;
    for (int k = 1; k <= 4000; ++k) {
      const double t = k / 4000.0, u = 1 - t;
      const PathPoint q{u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y};
      area += prev.x * q.y - q.x * prev.y;
      prev = q;
    }
  }
  area = std::fabs(area) / 2;
  const Store s = store_of(path);
  double sum = 0;
  for (int row = 0; row < 40; ++row) {
    for (int col = 0; col < 40; ++col) sum += coverage(s.snap, s.rec, 0, {col + 0.5f, row + 0.5f}, 1, 0, 0.5f);
  }
  EXPECT_NEAR(sum, area, 0.02);
}

TEST(CpuOutline, DilationHintsAndMissingRecords) {
  const Store s = store_of(polygon({{2, 2}, {12, 2}, {12, 12}, {2, 12}}));
  // Dilation moves edges outward by the radius: just outside the left edge now shows.
  EXPECT_EQ(coverage(s.snap, s.rec, 0, {1.5f, 7}, 1, 0, 0.5f), 0.0f);
  EXPECT_GT(coverage(s.snap, s.rec, 0, {1.5f, 7}, 1, 1.0f, 0.5f), 0.5f);

  // A hint record that lifts everything above y = 4 by 2: the top edge moves up to 14.
  Store h = s;
  const float hint[12] = {0, 4, 4, 6, 1e30f, 1e30f, 1e30f, 1e30f, 1, 1, 1, 0};
  std::vector<Texel> ht(3);
  std::memcpy(ht.data(), hint, sizeof hint);
  const std::optional<uint32_t> at = outline_store_append(h.store, ht, false);
  ASSERT_TRUE(at.has_value());
  h.snap = outline_store_snapshot(h.store);
  EXPECT_EQ(coverage(h.snap, h.rec, 0, {7, 13}, 1, 0, 0.5f), 0.0f) << "no hint: above the top";
  EXPECT_EQ(coverage(h.snap, h.rec, *at, {7, 13}, 1, 0, 0.5f), 1.0f) << "hinted: the top moved up";

  // Records past the store's end read as zeros: no bands, no pieces, no coverage.
  EXPECT_EQ(coverage(s.snap, 1u << 30, 0, {7, 7}, 1, 0, 0.5f), 0.0f);
}

}  // namespace
}  // namespace zarn::cpu_boot::cpu_outline_test
