// Shadows painted by the tile painter against their one-pixel values: rows of equal samples,
// runs of one value, the columns beside them that show one byte, and everything worked out
// eight columns at a time must give each pixel the byte of its own value.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "cpu_scene.h"
#include "zarn/src/render/cpu_boot/backdrop.h"
#include "zarn/src/render/cpu_boot/bin.h"
#include "zarn/src/render/cpu_boot/coverage.h"
#include "zarn/src/render/cpu_boot/shadow_shape.h"
#include "zarn/src/render/cpu_boot/shadow_stretch.h"

namespace zarn::cpu_boot::cpu_shadow_test {
namespace {

Instance shadow_at(Vec4 rect, float radius, float sigma, float alpha) {
  Instance s;
  s.rect = rect;
  s.radii = {radius, radius, radius, radius};
  s.fill = {0, 0, 0, alpha};
  s.params = {0, 1, sigma, 1};
  s.clip = kUnboundedClip;
  return s;
}

// The value a hole-free shadow gives the pixel centred at (px, py), worked out on its own from
// the shadow's shape and that pixel's row: what every faster way of painting must reproduce.
float pixel_value(const Instance& in, float px, float py) {
  const ShadowShape g = shape_of(in);
  const float x = px - g.c.x, y = py - g.c.y;
  if (std::fabs(y) <= g.iy && std::fabs(x) <= g.ix) return kShadowInside;
  return shadow_row_eval(row_at(g, y), x);
}

// The frame byte o under a black source of alpha byte a (its own channel gets a on top).
uint8_t under(uint8_t o, uint32_t a, bool alpha_channel) {
  return static_cast<uint8_t>(std::min(255u, (alpha_channel ? a : 0u) + (o * (255u - a) + 127u) / 255u));
}

// Narrow and wide, short and tall, at fractional positions, with several blurs and strengths;
// each in a cell of its own, so no two overlap.
Scene shadow_cells() {
  Scene scene;
  scene.width = 1280;
  scene.height = 720;
  scene.clear = {0.95f, 0.95f, 0.95f, 1};
  const float sizes[][2] = {{30, 20}, {70, 40}, {150, 60}, {280, 160}, {190, 110}, {60, 170}};
  const float sigmas[] = {3, 6, 11.5f};
  const float alphas[] = {0.3f, 0.85f};
  const float radii[] = {0, 8, 16};
  uint32_t cell = 0;
  for (const auto& size : sizes) {
    for (const float sigma : sigmas) {
      const float alpha = alphas[cell % 2], radius = radii[cell % 3];
      const float cx = static_cast<float>(cell % 4) * 320 + 160, cy = static_cast<float>(cell / 4) * 160 + 80;
      const float w = std::min(size[0], 320 - 8 * sigma), h = std::min(size[1], 150 - 8 * sigma);
      const float jitter = 0.137f * static_cast<float>(cell);
      scene.instances.push_back(shadow_at({cx - w / 2 + jitter, cy - h / 2 + jitter * 0.7f, w, h}, radius, sigma, alpha));
      ++cell;
    }
  }
  return scene;
}

// A row's samples worked out one by one from the shadow's shape, as the formula reads.
struct PlainRow {
  float half_width[4], weight[4];
};
PlainRow plain_row(const ShadowShape& g, float py) {
  PlainRow out;
  const float lo = py - g.half.y, hi = py + g.half.y;
  const float start = std::clamp(-3.0f * g.sigma, lo, hi), end = std::clamp(3.0f * g.sigma, lo, hi);
  const float step = (end - start) * 0.25f;
  for (int i = 0; i < 4; ++i) {
    const float s = start + step * (static_cast<float>(i) + 0.5f);
    const float d = std::min(g.half.y - g.corner - std::fabs(py - s), 0.0f);
    out.half_width[i] = g.half.x - g.corner + std::sqrt(std::max(0.0f, g.corner * g.corner - d * d));
    out.weight[i] = std::exp(-(s * s) / (2.0f * g.sigma * g.sigma)) / (2.50662827f * g.sigma);
  }
  return out;
}

// Every row of every cell, through the corners and the rows whose samples the ends cut: the
// painter's rows (with the weights it lends from row to row) have the formula's bits.
// The first few bytes that differ, by pixel and channel, and none may.
void expect_same_pixels(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, uint32_t width) {
  ASSERT_EQ(got.size(), want.size());
  uint64_t off = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i] && off++ < 5) {
      ADD_FAILURE() << "pixel " << (i / 4) % width << "," << (i / 4) / width << " channel " << i % 4 << ": "
                    << int(got[i]) << " not " << int(want[i]);
    }
  }
  EXPECT_EQ(off, 0u);
}

TEST(CpuShadow, RowSamplesAreTheFormulasBits) {
  const Scene scene = shadow_cells();
  const TileBins bins = bin_instances(scene.instances, scene.width, scene.height);
  for (size_t k = 0; k < scene.instances.size(); ++k) {
    const ShadowShape g = shape_of(scene.instances[k]);
    ShadowWeights seen;
    for (int32_t y = bins.bounds[k].y0; y < bins.bounds[k].y1; ++y) {
      const float py = static_cast<float>(y) + 0.5f - g.c.y;
      const ShadowRow row = row_at(g, py, &seen);
      const PlainRow want = plain_row(g, py);
      for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(std::bit_cast<uint32_t>(row.half_width[i]), std::bit_cast<uint32_t>(want.half_width[i]))
            << "cell " << k << " row " << y << " sample " << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(row.weight[i]), std::bit_cast<uint32_t>(want.weight[i]))
            << "cell " << k << " row " << y << " sample " << i;
        EXPECT_EQ((row.straight >> i) & 1, want.half_width[i] == g.straight_half ? 1 : 0);
      }
    }
  }
}

TEST(CpuShadow, EveryPixelHasTheByteOfItsOwnValue) {
  const Scene scene = shadow_cells();
  const std::vector<uint8_t> px = paint_scene(scene, 1);
  ASSERT_EQ(px.size(), size_t{scene.width} * scene.height * 4);
  const TileBins bins = bin_instances(scene.instances, scene.width, scene.height);
  std::vector<uint8_t> want(px.size());
  const uint8_t clear[4] = {242, 242, 242, 255};  // B, G, R, A of 0.95
  for (size_t i = 0; i < want.size(); ++i) want[i] = clear[i % 4];
  for (size_t k = 0; k < scene.instances.size(); ++k) {
    const Instance& in = scene.instances[k];
    const IRect& b = bins.bounds[k];
    for (int32_t y = b.y0; y < b.y1; ++y) {
      for (int32_t x = b.x0; x < b.x1; ++x) {
        const float v = pixel_value(in, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        const float t = std::min(std::max(in.fill.w * v * 255.0f, 0.0f), 255.0f);
        const uint32_t a = static_cast<uint32_t>(std::nearbyint(t));
        uint8_t* p = &want[(size_t(y) * scene.width + size_t(x)) * 4];
        for (int c = 0; c < 4; ++c) p[c] = under(p[c], a, c == 3);
      }
    }
  }
  expect_same_pixels(px, want, scene.width);
}

// The painter's counts are part of its output: each pixel of a shadow's bounds is counted once,
// in a run of one value, or elsewhere where its alpha is not 0, however few of them it works
// out on its own (faint rows above and below a box show no byte at all).
TEST(CpuShadow, EveryPixelIsCountedOnceInARunOrWhereItShows) {
  const Scene scene = shadow_cells();
  CpuFrame frame;
  frame.instances = scene.instances;
  frame.width = scene.width;
  frame.height = scene.height;
  frame.clear_colour = scene.clear;
  std::vector<uint8_t> px(size_t{scene.width} * scene.height * 4);
  const FramePixels target{px.data(), px.size(), size_t{scene.width} * 4, scene.width, scene.height};
  const TileBins bins = bin_instances(frame.instances, frame.width, frame.height);
  PaintThreads pool(1);
  const Result<StageResult> done = paint_dirty_tiles(pool, frame, bins, target, all_tiles(bins));
  ASSERT_TRUE(done);
  uint64_t counted = 0;
  for (size_t k = 0; k < scene.instances.size(); ++k) {
    const Instance& in = scene.instances[k];
    const ShadowShape g = shape_of(in);
    const IRect& b = bins.bounds[k];
    for (int32_t y = b.y0; y < b.y1; ++y) {
      const float py = static_cast<float>(y) + 0.5f - g.c.y;
      const ShadowRow row = row_at(g, py);
      // A run of one value across the row counts all its pixels, whatever their alpha.
      const bool deep = std::fabs(py) <= g.iy;
      const bool has_run = deep || row.inside_half_width > 0.0f;
      const float run_half = deep ? g.ix : row.inside_half_width;
      for (int32_t x = b.x0; x < b.x1; ++x) {
        const float px = static_cast<float>(x) + 0.5f;
        const bool in_run = has_run && std::fabs(px - g.c.x) <= run_half;
        if (in_run || in.fill.w * pixel_value(in, px, static_cast<float>(y) + 0.5f) != 0.0f) ++counted;
      }
    }
  }
  EXPECT_EQ(done->stats.edge_px + done->stats.run_px, counted);
}

// One painting thread paints a tile row an instance at a time, a shadow across all its tiles at
// once; several paint tile by tile. Shadows from one tile wide to more than a row takes at once,
// black and coloured, with a hole, cut by clips and under translucent boxes, and a row an opaque
// box keeps tile by tile: the same bytes and counts either way.
TEST(CpuShadow, PaintedAcrossATileRowAsTileByTile) {
  CpuFrame frame;
  frame.width = 1280;
  frame.height = 400;
  frame.clear_colour = {0.95f, 0.95f, 0.95f, 1};
  std::vector<Instance> ins;
  const float widths[] = {40, 100, 170, 260, 390, 470, 620, 900};
  for (int i = 0; i < 8; ++i) {
    const float x = 20.3f + 37.1f * static_cast<float>(i), y = 12.6f + 46.0f * static_cast<float>(i);
    Instance s = shadow_at({x, y, widths[i], 24.0f + 3.0f * static_cast<float>(i)}, 8.0f * static_cast<float>(i % 3),
                           2.0f + 2.5f * static_cast<float>(i % 4), i % 2 ? 0.85f : 0.3f);
    if (i % 3 == 1) s.fill = {0.1f, 0.2f, 0.4f, 0.6f};
    if (i == 5) s.clip = {x + 50.5f, 0, x + 300.25f, 1000};
    if (i == 6) s.clip = {0, y + 9.5f, 1280, 1000};
    if (i == 3) {
      s.uv = {30, 6, widths[i] - 60, 14};
      s.radii.w = 5;
    }
    ins.push_back(s);
    Instance box;
    box.rect = {x + 12.5f, y - 4.0f, widths[i] * 0.6f, 30};
    box.radii = {6, 6, 6, 6};
    box.fill = {0.3f * 0.9f, 0.5f * 0.9f, 0.2f * 0.9f, i == 7 ? 1.0f : 0.9f};
    box.border = {0.1f, 0.1f, 0.1f, 1};
    box.params = {1, 0, 0, 1};
    box.clip = kUnboundedClip;
    ins.push_back(box);
  }
  frame.instances = ins;
  const TileBins bins = bin_instances(frame.instances, frame.width, frame.height);
  auto paint = [&](uint32_t threads, std::vector<uint8_t>& px) {
    px.assign(size_t{frame.width} * frame.height * 4, 0);
    const FramePixels target{px.data(), px.size(), size_t{frame.width} * 4, frame.width, frame.height};
    PaintThreads pool(threads);
    const Result<StageResult> done = paint_dirty_tiles(pool, frame, bins, target, all_tiles(bins));
    EXPECT_TRUE(done);
    return done ? done->stats : TileStats{};
  };
  std::vector<uint8_t> rows, tiles;
  const TileStats by_rows = paint(1, rows), by_tiles = paint(4, tiles);
  EXPECT_EQ(by_rows.edge_px, by_tiles.edge_px);
  EXPECT_EQ(by_rows.run_px, by_tiles.run_px);
  expect_same_pixels(rows, tiles, frame.width);
}

#if defined(__x86_64__) || defined(__i386__)
// The phi of each sample at each point, eight points at once, against the formula one by one.
TEST(CpuShadow, EndsOfTermsHaveTheBitsOfEachSamplesPhi) {
  if (!kAvx2) GTEST_SKIP() << "no AVX2";
  const Scene scene = shadow_cells();
  for (size_t k = 0; k < scene.instances.size(); k += 5) {
    const ShadowShape g = shape_of(scene.instances[k]);
    for (const float py : {0.5f, g.half.y - g.corner, g.half.y, g.half.y + 2.0f * g.sigma}) {
      const ShadowRow row = row_at(g, py);
      alignas(32) float x[8], side[8], out[32];
      for (int i = 0; i < 8; ++i) {
        x[i] = (static_cast<float>(i) - 3.5f) * (g.half.x + 3.0f * g.sigma) / 3.0f + 0.37f;
        side[i] = i % 3 == 0 ? -1.0f : 1.0f;
      }
      shadow_row_phis8(row, x, side, out);
      for (int s = 0; s < 4; ++s) {
        for (int i = 0; i < 8; ++i) {
          const float want = phi((x[i] + side[i] * row.half_width[s]) * row.erf_scale);
          ASSERT_EQ(std::bit_cast<uint32_t>(out[8 * s + i]), std::bit_cast<uint32_t>(want))
              << "cell " << k << " row " << py << " sample " << s << " point " << i;
        }
      }
    }
  }
}

// A black shadow row's plan as the painter makes it: its run (the deep reach, or the inside
// width where there is one), its ceiling's byte and whether the inside and deep values show it.
ShadowRowPlan black_plan(const ShadowShape& g, float alpha, float py) {
  ShadowRowPlan p;
  p.row = row_at(g, py);
  p.deep = std::fabs(py) <= g.iy;
  const float run_half = p.deep ? g.ix : p.row.inside_half_width;
  p.run = p.deep || p.row.inside_half_width > 0.0f;
  p.run_x0 = sat_u32(std::ceil(g.c.x - run_half - 0.5f));
  p.run_x1 = sat_u32(std::floor(g.c.x + run_half - 0.5f) + 1.0f);
  p.ceiling_byte = shadow_byte(alpha, shadow_row_ceiling(p.row));
  p.flat = shadow_byte(alpha, p.row.inside_value) == p.ceiling_byte &&
           (!p.deep || shadow_byte(alpha, kShadowInside) == p.ceiling_byte);
  return p;
}

// Every column a row's stretches name, beside its run or around its centre and towards its
// ends, against its own value: the ceiling's byte or byte 0, and shown. Black shadows of every
// shape and blur of the cells, from faint to opaque, and shadows the frame's sides cut a column
// at a time, so that a run ends or starts within a group of a side's first column; each kind
// of stretch is met.
TEST(CpuShadow, PlannedStretchesShowTheBytesTheyName) {
  if (!kAvx2) GTEST_SKIP() << "no AVX2";
  Scene scene = shadow_cells();
  const float edge_sigmas[] = {0.4f, 1.5f, 6.0f};
  for (int i = 0; i < 36; ++i) {
    const float sigma = edge_sigmas[i % 3], reach = 6.0f * sigma + 1.0f;
    const float shift = static_cast<float>(i / 3) * 1.37f, y = 20.0f + static_cast<float>(i % 6) * 110.0f;
    scene.instances.push_back(shadow_at({-150.0f + reach + shift, y, 150, 60}, 8, sigma, 0.3f));
    scene.instances.push_back(
        shadow_at({static_cast<float>(scene.width) - reach - shift, y, 150, 60}, 8, sigma, 0.3f));
  }
  uint64_t flat_px = 0, zero_px = 0, centre_rows = 0;
  for (const float alpha : {0.3f, 0.85f, 0.04f, 1.0f}) {
    for (Instance& in : scene.instances) in.fill = {0, 0, 0, alpha};
    const TileBins bins = bin_instances(scene.instances, scene.width, scene.height);
    for (size_t k = 0; k < scene.instances.size(); ++k) {
      const Instance& in = scene.instances[k];
      const ShadowShape g = shape_of(in);
      const IRect& b = bins.bounds[k];
      const uint32_t x0 = static_cast<uint32_t>(b.x0), x1 = static_cast<uint32_t>(b.x1);
      for (int32_t y = b.y0; y < b.y1; ++y) {
        const float fy = static_cast<float>(y) + 0.5f;
        ShadowRowPlan p = black_plan(g, alpha, fy - g.c.y);
        plan_stretches(g, p, alpha, x0, x1);
        if (!p.run && p.flat_x0 < p.flat_x1) ++centre_rows;
        for (uint32_t x = x0; x < x1; ++x) {
          const bool in_run = p.run && x >= p.run_x0 && x < p.run_x1;
          const bool flat = p.flat && x >= p.flat_x0 && x < p.flat_x1 && !in_run, zero = x < p.zero_x1 || x >= p.zero_x0;
          if (!flat && !zero) continue;
          const float v = pixel_value(in, static_cast<float>(x) + 0.5f, fy);
          ASSERT_NE(alpha * v, 0.0f) << "alpha " << alpha << " cell " << k << " pixel " << x << "," << y;
          ASSERT_EQ(shadow_byte(alpha, v), zero ? 0u : p.ceiling_byte)
              << "alpha " << alpha << " cell " << k << " pixel " << x << "," << y << (zero ? " zero" : " flat");
          (zero ? zero_px : flat_px) += 1;
        }
      }
    }
  }
  EXPECT_GT(flat_px, 10000u);
  EXPECT_GT(zero_px, 10000u);
  EXPECT_GT(centre_rows, 100u);
}
#endif

}  // namespace
}  // namespace zarn::cpu_boot::cpu_shadow_test
