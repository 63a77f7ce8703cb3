// The frame outputs of a headless run: dumping frames through the PNG writer pool against one
// thread, building a strip sheet, and the traffic-light overlay, at the application's frame
// size (760 × 520 points at scale 2).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "zarn/src/tooling/outputs.h"
#include "zarn/src/tooling/png_file.h"
#include "zarn/src/tooling/record.h"
#include "zarn/src/tooling/strip.h"
#include "zarn/src/tooling/traffic_lights.h"

namespace {

using namespace zarn;

constexpr uint32_t kW = 1520, kH = 1040;
constexpr int kFrames = 12;

// A window-like frame: flat panels, a gradient band and some fine detail, so that the encoder
// meets both long runs and noise.
FrameBytes frame(int k) {
  FrameBytes px(size_t(kW) * kH * 4);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      uint8_t* p = &px[(size_t(y) * kW + x) * 4];
      const bool panel = x < 400;
      const bool band = y > 300 && y < 420;
      p[0] = panel ? 30 : band ? uint8_t(x / 6 + k) : 245;
      p[1] = panel ? 32 : band ? uint8_t(y) : 245;
      p[2] = panel ? 40 : ((x * 7 + y * 13) % 97 == 0 ? 20 : 250);
      p[3] = 255;
    }
  return px;
}

struct Dir {
  std::string path;
  Dir() {
    std::string t = (std::filesystem::temp_directory_path() / "zarn-bench-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~Dir() { std::filesystem::remove_all(path); }
};

void BM_FrameDumpPool(benchmark::State& state) {
  Dir dir;
  std::vector<FrameBytes> frames;
  for (int k = 0; k < kFrames; ++k) frames.push_back(frame(k));
  for (auto _ : state) {
    FrameRecorder r(kW, kH);
    for (int k = 0; k < kFrames; ++k)
      (void)send_frame_to_png_writers(r, dir.path + "/" + frame_file_name(uint64_t(k)),
                                      frames[size_t(k)]);
    benchmark::DoNotOptimize(join_frame_writers(r).ok());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FrameDumpPool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameDumpOneThread(benchmark::State& state) {
  Dir dir;
  std::vector<FrameBytes> frames;
  for (int k = 0; k < kFrames; ++k) frames.push_back(frame(k));
  for (auto _ : state) {
    for (int k = 0; k < kFrames; ++k)
      benchmark::DoNotOptimize(
          write_png_file(dir.path + "/" + frame_file_name(uint64_t(k)), kW, kH, frames[size_t(k)])
              .ok());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FrameDumpOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sixty frames of two stacked regions, ten to a row.
void BM_StripSheet(benchmark::State& state) {
  const FrameBytes f = frame(0);
  const motion::Rect pts[] = {{0, 0, 100, 20}, {0, 40, 60, 10}};
  const std::vector<PixelRect> rects = strip_rects_px(pts, 2);
  for (auto _ : state) {
    std::vector<RgbaPicture> tiles;
    for (int k = 0; k < 60; ++k) tiles.push_back(*strip_tile(f, kW, kH, rects, strip_gap_px(2)));
    benchmark::DoNotOptimize(strip_sheet(tiles, strip_gap_px(2), 10)->rgba.data());
  }
}
BENCHMARK(BM_StripSheet)->Unit(benchmark::kMicrosecond);

void BM_TrafficLights(benchmark::State& state) {
  FrameBytes f = frame(0);
  const auto buttons = traffic_light_buttons(std::nullopt);
  for (auto _ : state) {
    draw_traffic_lights(f, kW, kH, 2, buttons);
    benchmark::DoNotOptimize(f.data());
  }
}
BENCHMARK(BM_TrafficLights)->Unit(benchmark::kMicrosecond);

}  // namespace
