#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cpu_test_util.h"
#include "zarn/src/render/cpu_boot/backdrop.h"

namespace zarn::cpu_boot::cpu_backdrop_test {
namespace {

using test::box;
using test::Canvas;

StageResult paint(Canvas& c, std::span<const uint32_t> tiles, uint32_t threads = 1) {
  PaintThreads pool(threads);
  Result<StageResult> r = paint_dirty_tiles(pool, c.frame, c.bins, c.target(), tiles);
  EXPECT_TRUE(r.ok());
  return r.ok() ? *r : StageResult{};
}

StageResult paint(Canvas& c) { return paint(c, all_tiles(c.bins)); }

Instance backdrop(Vec4 rect, float sigma, float opacity = 1, Vec4 radii = {}) {
  Instance b = box(rect.x, rect.y, rect.z, rect.w, {0, 0, 0, opacity}, 13);
  b.params.x = sigma;
  b.radii = radii;
  return b;
}

std::array<int, 4> bgra(const Canvas& c, uint32_t x, uint32_t y) {
  const uint8_t* p = c.at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// A plain colour blurs to itself, up to the frame's edges: taps are clamped to the region,
// so nothing outside it leaks in and the edges repeat instead of darkening.
TEST(CpuBackdrop, APlainColourBlursToItself) {
  for (float sigma : {1.0f, 10.0f, 40.0f}) {
    Canvas c(192, 96, {box(0, 0, 192, 96, {0.2f, 0.5f, 0.7f, 1}), backdrop({0, 0, 192, 96}, sigma)});
    c.frame.clear_colour = {0, 0, 0, 1};
    const StageResult r = paint(c);
    EXPECT_GT(r.blur_ns, 0u);
    for (uint32_t y : {0u, 40u, 95u}) {
      for (uint32_t x : {0u, 100u, 191u}) {
        const std::array<int, 4> p = bgra(c, x, y);
        EXPECT_NEAR(p[0], 179, 1) << sigma << " at " << x << "," << y;
        EXPECT_NEAR(p[1], 128, 1) << sigma << " at " << x << "," << y;
        EXPECT_NEAR(p[2], 51, 1) << sigma << " at " << x << "," << y;
      }
    }
  }
}

TEST(CpuBackdrop, BlurSpreadsAnEdgeByItsWidth) {
  // A hard black-white edge at x = 96 under a backdrop of sigma 8: the ramp is about as wide
  // as the blur, monotone, and symmetric about the edge.
  Canvas c(192, 64, {box(96, 0, 96, 64, {1, 1, 1, 1}), backdrop({0, 0, 192, 64}, 8)});
  c.frame.clear_colour = {0, 0, 0, 1};
  paint(c);
  int prev = -1;
  for (uint32_t x = 60; x < 132; ++x) {
    const int v = bgra(c, x, 32)[1];
    EXPECT_GE(v, prev) << x;
    prev = v;
  }
  EXPECT_LT(bgra(c, 80, 32)[1], 64);
  EXPECT_GT(bgra(c, 112, 32)[1], 191);
  EXPECT_NEAR(bgra(c, 95, 32)[1] + bgra(c, 96, 32)[1], 255, 24);
  EXPECT_LT(bgra(c, 70, 32)[1], 8) << "well left of the edge stays dark";
}

TEST(CpuBackdrop, CompositeShapeOpacityAndClip) {
  // White frame with a red box; a rounded backdrop at half opacity over part of it.
  Instance b = backdrop({20, 8, 40, 20}, 2, 0.5f, {6, 6, 6, 6});
  b.clip = {20, 8, 50, 28};
  Canvas c(64, 32, {box(0, 0, 40, 32, {1, 0, 0, 1}), b});
  c.frame.clear_colour = {1, 1, 1, 1};
  paint(c);
  EXPECT_EQ(bgra(c, 10, 16), (std::array<int, 4>{0, 0, 255, 255})) << "outside the backdrop";
  EXPECT_EQ(bgra(c, 20, 8), (std::array<int, 4>{0, 0, 255, 255})) << "outside its rounded corner";
  EXPECT_EQ(bgra(c, 55, 16), (std::array<int, 4>{255, 255, 255, 255})) << "cut by its clip";
  // Deep inside the red: the blurred red at half strength over red is red again.
  EXPECT_EQ(bgra(c, 25, 18)[2], 255);
  EXPECT_LE(bgra(c, 25, 18)[0], 1);
}

TEST(CpuBackdrop, EachBlurSeesWhatThePassBeforeItDrew) {
  // A green box drawn after the first backdrop and before the second: the second blur must
  // read it; the first must not.
  Canvas c(128, 64,
           {box(0, 0, 128, 64, {1, 1, 1, 1}), backdrop({0, 0, 60, 64}, 6), box(64, 24, 16, 16, {0, 1, 0, 1}),
            backdrop({64, 0, 64, 64}, 6)});
  c.frame.clear_colour = {0, 0, 0, 1};
  const StageResult r = paint(c);
  ASSERT_EQ(c.bins.backdrops.size(), 2u);
  EXPECT_GT(r.blur_ns, 0u);
  const std::array<int, 4> near = bgra(c, 90, 32);  // blurred green spreads to the right
  EXPECT_LT(near[2], 250);
  EXPECT_GT(near[1], near[2]);
  EXPECT_EQ(bgra(c, 30, 32), (std::array<int, 4>{255, 255, 255, 255})) << "the first backdrop: white only";
}

TEST(CpuBackdrop, NoBlurForABackdropNoDirtyTileTouches) {
  Canvas c(256, 64, {box(0, 0, 256, 64, {1, 0, 0, 1}), backdrop({8, 8, 40, 40}, 4)});
  c.frame.clear_colour = {0, 0, 0, 1};
  const uint32_t far[] = {3, 7};  // the right column of tiles
  const StageResult r = paint(c, far);
  EXPECT_EQ(r.blur_ns, 0u);
  EXPECT_EQ(bgra(c, 20, 20), (std::array<int, 4>{0, 0, 0, 0})) << "tile 0 was not painted";
  // Many threads paint the same bytes (rows of each blur step shared out by a counter).
  Canvas a(256, 96, {box(0, 0, 128, 96, {1, 0, 0, 1}), box(128, 0, 128, 96, {0, 0, 1, 1}),
                     backdrop({40, 10, 180, 70}, 12)});
  Canvas b(256, 96, {box(0, 0, 128, 96, {1, 0, 0, 1}), box(128, 0, 128, 96, {0, 0, 1, 1}),
                     backdrop({40, 10, 180, 70}, 12)});
  paint(a, all_tiles(a.bins), 1);
  paint(b, all_tiles(b.bins), 6);
  EXPECT_EQ(a.px, b.px);
}

}  // namespace
}  // namespace zarn::cpu_boot::cpu_backdrop_test
