// One frame of the 50-row list fixture (two text styles) through the runtime: the frame turn
// that builds, commits, lays out and paints it, with the renderer's frame encoding (instances
// and glyphs prepared for the device); and the two rasterizations of the painted frame apart:
// the GPU renderer (draw and read back, on lavapipe under CI) and the CPU frame painter with
// every tile repainted.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "bench/gpu_device.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/tooling/tree/tree_frame.h"

namespace {

using namespace zarn;

std::unique_ptr<TreeFrame> list_frame() {
  Result<TreeDocument> doc =
      tree_document_read(std::string(ZARN_SOURCE_DIR) + "/zarn/tests/data/render_tree/list.json", 800, 600);
  if (!doc) return nullptr;
  Result<std::unique_ptr<TreeFrame>> f = tree_frame_new(std::move(*doc), 1);
  if (!f) return nullptr;
  tree_frame_paint(**f);
  return std::move(*f);
}

using bench::device;

void BM_ListFrameBuildToEncode(benchmark::State& state) {
  std::unique_ptr<TreeFrame> f = list_frame();
  const gpu::GpuContext* ctx = device();
  if (!f || !ctx) {
    state.SkipWithError("no list fixture or no Vulkan device");
    return;
  }
  render::Renderer r = render::renderer_new(*ctx, gpu::TextureFormat::Rgba8Unorm);
  r.linear_blend = true;
  for (auto _ : state) {
    const std::vector<Instance>& stream = tree_frame_paint(*f);
    render::renderer_prepare(r, *ctx, f->text.glyphs, stream, f->width, f->height);
    benchmark::DoNotOptimize(stream.data());
  }
  state.counters["instances"] = double(tree_frame_stream(*f).size());
}
BENCHMARK(BM_ListFrameBuildToEncode)->Unit(benchmark::kMicrosecond);

void BM_ListGpuRaster(benchmark::State& state) {
  std::unique_ptr<TreeFrame> f = list_frame();
  const gpu::GpuContext* ctx = device();
  if (!f || !ctx) {
    state.SkipWithError("no list fixture or no Vulkan device");
    return;
  }
  std::optional<render::Renderer> r;
  for (auto _ : state) {
    Result<FrameBytes> px = tree_frame_gpu(*f, *ctx, r);
    if (!px) {
      state.SkipWithError(px.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(px->data());
  }
}
BENCHMARK(BM_ListGpuRaster)->Unit(benchmark::kMillisecond);

void BM_ListCpuRaster(benchmark::State& state) {
  std::unique_ptr<TreeFrame> f = list_frame();
  if (!f) {
    state.SkipWithError("no list fixture");
    return;
  }
  cpu_boot::CpuPainter painter = cpu_boot::start_painting_pool(uint32_t(state.range(0)));
  for (auto _ : state) {
    Result<FrameBytes> px = tree_frame_cpu(*f, painter);
    if (!px) {
      state.SkipWithError(px.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(px->data());
  }
}
BENCHMARK(BM_ListCpuRaster)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
