#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "cpu_test_util.h"
#include "zarn/src/render/cpu_boot/layer.h"
#include "zarn/src/render/cpu_boot/backdrop.h"

namespace zarn::cpu_boot::cpu_layer_test {
namespace {

using test::box;
using test::Canvas;

Instance begin(float opacity, Vec4 rect = {0, 0, 64, 32}) {
  Instance in = box(rect.x, rect.y, rect.z, rect.w, {0, 0, 0, opacity}, 8);
  in.params.w = 0;
  return in;
}
Instance end() {
  Instance in;
  in.params.y = 9;
  return in;
}

std::unique_ptr<Canvas> paint(std::vector<Instance> stream) {
  auto c = std::make_unique<Canvas>(64, 32, stream);
  c->frame.clear_colour = {1, 1, 1, 1};
  PaintThreads pool(1);
  const std::vector<uint32_t> tiles = all_tiles(c->bins);
  EXPECT_TRUE(paint_dirty_tiles(pool, c->frame, c->bins, c->target(), tiles).ok());
  return c;
}

std::array<uint8_t, 4> paint_at(std::vector<Instance> stream, uint32_t x, uint32_t y) {
  const auto c = paint(std::move(stream));
  const uint8_t* p = c->at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(CpuLayer, OpacityAppliesOnceToTheWholeLayer) {
  const Vec4 red{1, 0, 0, 1};
  // Two overlapping opaque boxes in a half-opacity layer: red × 0.5 over white, once.
  const auto px = paint_at({begin(0.5f), box(0, 0, 40, 32, red), box(20, 0, 40, 32, red), end()}, 30, 10);
  EXPECT_EQ(px, (std::array<uint8_t, 4>{127, 127, 255, 255}));
  // Without the layer the second box alone would blend at half strength twice.
  Instance half = box(0, 0, 40, 32, {0.5f, 0, 0, 0.5f});
  Instance half2 = box(20, 0, 40, 32, {0.5f, 0, 0, 0.5f});
  EXPECT_NE(paint_at({half, half2}, 30, 10), px);
}

TEST(CpuLayer, ALayerBlendsIntoTheFrameAsItsPixelsOneByOne) {
  // Translucent boxes of many colours over a frame of many colours, in a faded layer spanning
  // four tiles. A hole far outside changes no factor but sends every pixel down the per-pixel
  // path; the run the clip leaves whole must blend the same bytes.
  auto stream = [](bool hole) {
    std::vector<Instance> s;
    for (int i = 0; i < 12; ++i)
      s.push_back(box(float(i * 11), 0, 11, 64, {0.08f * i, 0.5f, 1.0f - 0.08f * i, 1}));
    Instance b = begin(0.61f, {3, 2, 120, 59});
    if (hole) b.radii = {-4000, -4000, 1, 2};
    s.push_back(b);
    for (int i = 0; i < 20; ++i) {
      const float a = 0.05f + 0.047f * i;
      s.push_back(box(float(i * 6), float(i * 3 % 40), 30, 25, {a * 0.9f, a * 0.2f, a * (i % 3) / 2.0f, a}));
    }
    s.push_back(end());
    return s;
  };
  auto frame = [](std::vector<Instance> s) {
    Canvas c(128, 64, s);
    PaintThreads pool(1);
    EXPECT_TRUE(paint_dirty_tiles(pool, c.frame, c.bins, c.target(), all_tiles(c.bins)).ok());
    return c.px;
  };
  const std::vector<uint8_t> runs = frame(stream(false)), single = frame(stream(true));
  size_t differ = 0;
  for (size_t i = 0; i < runs.size(); ++i) differ += runs[i] != single[i];
  EXPECT_EQ(differ, 0u);
  EXPECT_NE(runs, frame({})) << "the scene paints something";
}

TEST(CpuLayer, RoundHoleRamps) {
  Instance b = begin(0.999f);  // below 1: an isolated scope
  b.radii = {32.5f, 16.5f, 10, 20};
  const auto c = paint({b, box(0, 0, 64, 32, {0, 0, 1, 1}), end()});
  EXPECT_EQ(c->at(32, 16)[0], 255) << "within the clear radius: untouched";
  EXPECT_EQ(c->at(38, 16)[2], 255);
  EXPECT_EQ(c->at(47, 16)[2], 128) << "15 from the centre: half";
  EXPECT_EQ(c->at(53, 16)[2], 0) << "20 and more from the centre: the whole layer";
}

TEST(CpuLayer, AdditiveLayersClampBeforeOpacity) {
  Instance b = begin(0.5f);
  b.params.x = 1;  // plus-lighter
  b.radii = {};
  const Vec4 part{0.8f, 0, 0, 0.8f};
  const auto c = paint({b, box(0, 0, 64, 32, part), box(0, 0, 64, 32, part), end()});
  // 1.6 in red and alpha clamps to 1, then × 0.5 over white.
  EXPECT_EQ(c->at(10, 10)[2], 255);
  EXPECT_EQ(c->at(10, 10)[1], 127);
  // Interior pixels of an additive scope take the slow path too (clamp), so the
  // clip-free range changes nothing.
  EXPECT_EQ(c->at(40, 20)[1], 127);
}

TEST(CpuLayer, StrayEndsAndDissolvedScopes) {
  Canvas c(64, 32, {}, 9);
  c.tile(0);
  layer_end(c.cx, 0, {0, 0, 64, 32});
  EXPECT_EQ(c.cx.depth, 0u);
  EXPECT_EQ(c.px[0], 9);
  // A dissolved scope's begin and end reach no tile: its box paints straight in.
  const auto px = paint_at({begin(1), box(0, 0, 64, 32, {0, 1, 0, 1}), end()}, 5, 5);
  EXPECT_EQ(px, (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

}  // namespace
}  // namespace zarn::cpu_boot::cpu_layer_test
