// The rasterizer works four and eight pixels at a time where it can; every such path must give
// the bytes of the one-pixel forms it stands for. Random inputs against the plain forms.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "cpu_test_util.h"
#include "zarn/src/render/cpu_boot/backdrop.h"
#include "zarn/src/render/cpu_boot/blend.h"
#include "zarn/src/render/cpu_boot/coverage.h"
#include "zarn/src/render/cpu_boot/shade.h"

namespace zarn::cpu_boot {
namespace {

using test::box;
using test::Canvas;

TEST(CpuLanes, ShadowRowsInLanes) {
  std::mt19937 rng(7);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (int trial = 0; trial < 200; ++trial) {
    ShadowRow row;
    for (int k = 0; k < 4; ++k) {
      row.half_width[k] = uni(0, 120);
      row.weight[k] = uni(0, 0.2f);
    }
    row.erf_scale = uni(0.01f, 2);
    row.factor = uni(0.1f, 10);
    row.inside_half_width = uni(-20, 100);
    row.inside_value = uni(0, 1);
    std::vector<float> x(37), lanes(37);
    for (float& v : x) v = std::round(uni(-200, 200)) + 0.5f - uni(0, 1);
    shadow_row_eval_n(row, x.data(), lanes.data(), x.size());
    for (size_t i = 0; i < x.size(); ++i) {
      ASSERT_EQ(std::bit_cast<uint32_t>(lanes[i]), std::bit_cast<uint32_t>(shadow_row_eval(row, x[i])))
          << "trial " << trial << " x " << x[i];
    }
  }
}

TEST(CpuLanes, FrameBlendsInLanes) {
  std::mt19937 rng(11);
  auto channel = [&]() -> float {
    switch (rng() % 6) {
      case 0:
        return 0.0f;
      case 1:
        return 0.4f / 255.0f;  // too faint to show
      case 2:
        return 1.5f;  // beyond 1
      default:
        return std::uniform_real_distribution<float>(0, 1)(rng);
    }
  };
  for (int trial = 0; trial < 300; ++trial) {
    const uint32_t n = 1 + rng() % 40;
    const bool dark = trial % 3 == 0;
    std::vector<float> r(n), g(n), b(n), a(n);
    for (uint32_t i = 0; i < n; ++i) {
      a[i] = channel();
      r[i] = dark ? 0 : channel() * a[i];
      g[i] = dark ? 0 : channel() * a[i];
      b[i] = dark ? 0 : channel() * a[i];
    }
    if (trial % 7 == 0) a[rng() % n] = NAN;
    std::vector<uint8_t> lanes(n * 4), single;
    for (uint8_t& v : lanes) v = uint8_t(rng());
    single = lanes;
    blend_frame_run(lanes.data(), r.data(), g.data(), b.data(), a.data(), n, dark);
    for (uint32_t i = 0; i < n; ++i) blend_frame_pixel(&single[i * 4], {r[i], g[i], b[i], a[i]});
    ASSERT_EQ(lanes, single) << "trial " << trial;
  }
}

TEST(CpuLanes, RunsInLanes) {
  std::mt19937 rng(13);
  for (int trial = 0; trial < 300; ++trial) {
    const uint32_t n = 1 + rng() % 70;
    const float alpha = trial % 4 == 0 ? 1.0f : std::uniform_real_distribution<float>(0, 1)(rng);
    const Vec4 colour{alpha * (rng() % 256) / 255.0f, alpha * (rng() % 256) / 255.0f, alpha * (rng() % 256) / 255.0f,
                      alpha};
    Canvas run(80, 1, {}), single(80, 1, {});
    for (size_t i = 0; i < run.px.size(); ++i) run.px[i] = single.px[i] = uint8_t(rng());
    run.tile(0);
    single.tile(0);
    const uint32_t x0 = rng() % (80 - n + 1);
    fill_run(run.cx, x0, x0 + n, 0, colour);
    for (uint32_t x = x0; x < x0 + n; ++x) blend_frame_pixel(&single.px[x * 4], colour);
    ASSERT_EQ(run.px, single.px) << "trial " << trial;
  }
}

// Boxes: their edges are shaded four pixels at a time, their interiors filled as runs. Every
// pixel of the bounds shaded on its own gives the same bytes.
TEST(CpuLanes, BoxesAsTheirPixels) {
  std::mt19937 rng(17);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (int trial = 0; trial < 120; ++trial) {
    Instance in = box(uni(-10, 40), uni(-10, 20), uni(1, 60), uni(1, 40), {0, 0, 0, 0});
    const float a = trial % 2 ? 1.0f : uni(0.1f, 1);
    in.fill = {uni(0, 1) * a, uni(0, 1) * a, uni(0, 1) * a, a};
    const float r = trial % 5 == 0 ? 0.0f : uni(0, 24);
    in.radii = {r, trial % 3 ? r : uni(0, 10), r, trial % 4 ? r : 0};
    in.params.z = trial % 6 == 0 ? uni(0, 4) : 0;
    if (trial % 3 == 0) {
      in.params.x = uni(0.5f, 4);
      in.border = {0.1f, 0.2f, 0.6f, trial % 2 ? 1.0f : 0.6f};
      if (trial % 9 == 0) in.uv = {1, 2, 3, 0.5f};  // per-side ring widths
    }
    if (trial % 4 == 0) in.clip = {uni(0, 20), uni(0, 10), uni(30, 64), uni(20, 32)};
    Canvas bands(64, 32, {in}), pixels(64, 32, {in});
    for (size_t i = 3; i < pixels.px.size(); i += 4) pixels.px[i] = 255;  // the tile's clear: opaque black
    PaintThreads pool(1);
    const std::vector<uint32_t> tiles = all_tiles(bands.bins);
    ASSERT_TRUE(paint_dirty_tiles(pool, bands.frame, bands.bins, bands.target(), tiles).ok());
    pixels.tile(0);
    const IRect& b = pixels.bins.bounds[0];
    const UnpackedClip clip = unpack_clip(in);
    for (int32_t y = b.y0; y < b.y1; ++y) {
      for (int32_t x = b.x0; x < b.x1; ++x) cpu_shade_pixel(pixels.cx, in, 0, clip, x, y, INFINITY, -INFINITY);
    }
    ASSERT_EQ(bands.px, pixels.px) << "trial " << trial;
  }
}

}  // namespace
}  // namespace zarn::cpu_boot
