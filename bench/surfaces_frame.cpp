// One frame of the gallery's frosted panels as a headless run draws it (760 × 520 points at
// scale 2): four backdrop blurs over a picture that moves, and a caption composited from its
// cached layer. The frame turn, the paint and the GPU draw, waited for. Counters: the cache
// layers rendered and composited from their kept target, per frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/src/entry.h"
#include "bench/gpu_device.h"
#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/renderer.h"

namespace {

using namespace zarn;

using bench::device;

void BM_FourBackdropBlursAndACachedLayer(benchmark::State& state) {
  const gpu::GpuContext* ctx = device();
  if (!ctx) return state.SkipWithError("no Vulkan device");
  vantorell::VantorellSpec spec = vantorell::demo_app_spec();
  ToolingArgs args;
  args.playground = PlaygroundAsk{"Zarn/Surfaces/Materials and blur"};
  args.variant = "Four panels";
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", args, true, 2);
  render::OffscreenTarget target = render::offscreen_target_new(*ctx, 1520, 1040, gpu::TextureFormat::Rgba8Unorm);
  auto draw = [&] {
    tool_frame_turn(*t, 1.0 / 60);
    gpu::CommandEncoder enc = gpu::create_command_encoder(ctx->device, "frame");
    draw_offscreen(*t, *ctx, enc, target.view, gpu::TextureFormat::Rgba8Unorm, 1520, 1040);
    render::gpu_submit_frame(*t->renderer, *ctx, enc);
    gpu::device_poll(ctx->device, true);
  };
  for (int i = 0; i < 3; ++i) draw();
  const uint64_t renders = t->renderer->layers.cache_renders, reuses = t->renderer->layers.cache_reuses;
  for (auto _ : state) draw();
  const double n = double(state.iterations());
  state.counters["cache_renders_per_frame"] = double(t->renderer->layers.cache_renders - renders) / n;
  state.counters["cache_reuses_per_frame"] = double(t->renderer->layers.cache_reuses - reuses) / n;
}
BENCHMARK(BM_FourBackdropBlursAndACachedLayer)->Unit(benchmark::kMillisecond);

}  // namespace
