// The CPU tile rasterizer on a 760 × 520 frame at scale 2 (1520 × 1040 pixels) of
// 500 rounded, bordered boxes with drop shadows: the whole frame and a single
// repainted tile, beside cairo painting the same boxes in the same run (cairo has
// no Gaussian shadow: it draws each shadow as three widening translucent layers).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <vector>

#include "zarn/src/render/cpu_boot/bin.h"
#include "zarn/src/render/cpu_boot/backdrop.h"
#include "zarn/tests/cpu_box_scene.h"

namespace {

using namespace zarn::cpu_boot;

constexpr uint32_t kW = 1520, kH = 1040;
constexpr float kScale = 2.0f;

const std::vector<test::BoxSpec>& specs(bool opaque = false) {
  static const std::vector<test::BoxSpec> s = test::box_specs(500, 760, 520);
  static const std::vector<test::BoxSpec> o = test::box_specs(500, 760, 520, true);
  return opaque ? o : s;
}

struct CpuScene {
  explicit CpuScene(bool opaque = false) : instances(test::box_scene(specs(opaque), kScale)) { init(); }
  std::vector<zarn::Instance> instances;
  std::vector<uint8_t> px = std::vector<uint8_t>(size_t{kW} * kH * 4);
  CpuFrame frame;
  void init() {
    frame.instances = instances;
    frame.width = kW;
    frame.height = kH;
    frame.clear_colour = {0.95f, 0.95f, 0.95f, 1};
  }
  FramePixels target() { return {px.data(), px.size(), size_t{kW} * 4, kW, kH}; }
};

void BM_CpuFullFrame(benchmark::State& state) {
  CpuScene s(state.range(1) != 0);
  PaintThreads pool(static_cast<uint32_t>(state.range(0)));
  uint64_t bin_ns = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const TileBins bins = bin_instances(s.frame.instances, kW, kH);
    bin_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    const std::vector<uint32_t> tiles = all_tiles(bins);
    (void)paint_dirty_tiles(pool, s.frame, bins, s.target(), tiles);
    benchmark::DoNotOptimize(s.px.data());
  }
  state.counters["bin_ms"] = benchmark::Counter(static_cast<double>(bin_ns) / 1e6 / state.iterations());
}
// Args: painting threads, opaque fills (1) or fills of alpha 0.85 to 1 (0).
BENCHMARK(BM_CpuFullFrame)
    ->Args({1, 0})
    ->Args({6, 0})
    ->Args({1, 1})
    ->Args({6, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A small badge drawn last inside one tile changes colour: the frame is binned again
// and that one tile repainted.
void BM_CpuOneTile(benchmark::State& state) {
  CpuScene s;
  const uint32_t col = kW / 2 / 64, row = kH / 2 / 32;
  const uint32_t tile = row * ((kW + 63) / 64) + col;
  zarn::Instance badge = s.instances.back();
  badge.rect = {col * 64.0f + 20, row * 32.0f + 8, 20, 14};
  badge.radii = {7, 7, 7, 7};
  badge.params = {0, 0, 0, 1};
  s.instances.push_back(badge);
  s.frame.instances = s.instances;
  PaintThreads pool(6);
  const uint32_t only[] = {tile};
  int flip = 0;
  for (auto _ : state) {
    s.instances.back().fill = (flip ^= 1) ? zarn::Vec4{0.8f, 0.1f, 0.1f, 1} : zarn::Vec4{0.1f, 0.6f, 0.1f, 1};
    const TileBins bins = bin_instances(s.frame.instances, kW, kH);
    (void)paint_dirty_tiles(pool, s.frame, bins, s.target(), only);
    benchmark::DoNotOptimize(s.px.data());
  }
}
BENCHMARK(BM_CpuOneTile)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CpuOneTileRasterOnly(benchmark::State& state) {
  CpuScene s;
  PaintThreads pool(1);
  const TileBins bins = bin_instances(s.frame.instances, kW, kH);
  const uint32_t tile = (kH / 2 / 32) * bins.cols + (kW / 2 / 64);
  const uint32_t only[] = {tile};
  for (auto _ : state) {
    (void)paint_dirty_tiles(pool, s.frame, bins, s.target(), only);
    benchmark::DoNotOptimize(s.px.data());
  }
  state.counters["instances_in_tile"] = static_cast<double>(tile_instances(bins, tile).size());
}
BENCHMARK(BM_CpuOneTileRasterOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min(r, std::min(w, h) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void cairo_paint_boxes(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
  cairo_paint(cr);
  cairo_scale(cr, kScale, kScale);
  for (const test::BoxSpec& b : specs()) {
    for (int i = 3; i >= 1; --i) {
      const double g = test::kShadowBlur * 0.5 * i / 3.0;
      rounded(cr, b.x - g, b.y + test::kShadowOffsetY - g, b.w + 2 * g, b.h + 2 * g, test::kBoxRadius + g);
      cairo_set_source_rgba(cr, 0, 0, 0, test::kShadowAlpha / 3.0);
      cairo_fill(cr);
    }
    rounded(cr, b.x, b.y, b.w, b.h, test::kBoxRadius);
    // Premultiplied in the scene; cairo takes straight colour.
    cairo_set_source_rgba(cr, b.fill.x / b.fill.w, b.fill.y / b.fill.w, b.fill.z / b.fill.w, b.fill.w);
    cairo_fill(cr);
    const double h = test::kBoxBorder / 2;
    rounded(cr, b.x + h, b.y + h, b.w - 2 * h, b.h - 2 * h, test::kBoxRadius - h);
    cairo_set_source_rgba(cr, b.border.x, b.border.y, b.border.z, 1);
    cairo_set_line_width(cr, test::kBoxBorder);
    cairo_stroke(cr);
  }
}

void BM_CairoFullFrame(benchmark::State& state) {
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surf);
    cairo_paint_boxes(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surf);
  }
  cairo_surface_destroy(surf);
}
BENCHMARK(BM_CairoFullFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cairo's repaint of one damaged tile: clip to it and draw every box again.
void BM_CairoOneTile(benchmark::State& state) {
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  const double tx = (kW / 2 / 64) * 64, ty = (kH / 2 / 32) * 32;
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surf);
    cairo_rectangle(cr, tx, ty, 64, 32);
    cairo_clip(cr);
    cairo_paint_boxes(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surf);
  }
  cairo_surface_destroy(surf);
}
BENCHMARK(BM_CairoOneTile)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

namespace {
void BM_TmpInterleaved(benchmark::State& state) {
  CpuScene s(false);
  PaintThreads pool(1);
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  double cmin = 1e9, kmin = 1e9;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const TileBins bins = bin_instances(s.frame.instances, kW, kH);
    const std::vector<uint32_t> tiles = all_tiles(bins);
    (void)paint_dirty_tiles(pool, s.frame, bins, s.target(), tiles);
    auto t1 = std::chrono::steady_clock::now();
    cairo_t* cr = cairo_create(surf);
    cairo_paint_boxes(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surf);
    auto t2 = std::chrono::steady_clock::now();
    cmin = std::min(cmin, std::chrono::duration<double, std::milli>(t1 - t0).count());
    kmin = std::min(kmin, std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  cairo_surface_destroy(surf);
  state.counters["cpu_min"] = cmin;
  state.counters["cairo_min"] = kmin;
  state.counters["ratio"] = cmin / kmin;
}
BENCHMARK(BM_TmpInterleaved)->Unit(benchmark::kMillisecond)->Iterations(40);
}  // namespace
