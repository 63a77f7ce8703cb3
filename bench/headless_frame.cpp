// One frame of a headless run of the application's window (760 × 520 points at scale 2, the
// connected scene): the frame turn with a rebuild, the offscreen draw, and the copy of the
// frame through the readback ring, collected as a run collects it (waiting only when the ring is
// full); and the draw with the copy waited for at once, as a run without the ring would.
// Counter of the second: rss_growth_kib_per_frame, what the process's resident memory grows by a
// frame once a few frames have been drawn (0 when nothing piles up frame after frame, in our
// code or in the driver's).
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "app/src/entry.h"
#include "bench/gpu_device.h"
#include "bench/resident.h"
#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/tooling/readback.h"

namespace {

using namespace zarn;

using bench::device;
using bench::rss_kib;

struct Window {
  vantorell::VantorellSpec spec = vantorell::demo_app_spec();
  std::unique_ptr<ToolRuntime> t;
  render::OffscreenTarget target;
  Window(const gpu::GpuContext& ctx) {
    ToolingArgs args;
    args.scene = "connected";
    t = build_tool_runtime(spec, "main", args, true, 2);
    target = render::offscreen_target_new(ctx, 1520, 1040, gpu::TextureFormat::Rgba8Unorm);
  }
  void frame(const gpu::GpuContext& ctx, gpu::CommandEncoder& enc) {
    t->runtime->rebuild_needed = true;
    tool_frame_turn(*t, 1.0 / 60);
    draw_offscreen(*t, ctx, enc, target.view, gpu::TextureFormat::Rgba8Unorm, 1520, 1040);
  }
};

void BM_HeadlessFrameThroughTheRing(benchmark::State& state) {
  const gpu::GpuContext* ctx = device();
  if (!ctx) return state.SkipWithError("no Vulkan device");
  Window w(*ctx);
  Readback ring = readback_new(*ctx, w.target);
  uint64_t frame = 0, bytes = 0;
  for (auto _ : state) {
    for (ReadbackFrame& f : readback_make_room(ring, *ctx)) bytes += f.pixels.size();
    gpu::CommandEncoder enc = gpu::create_command_encoder(ctx->device, "frame");
    w.frame(*ctx, enc);
    readback_copy(ring, enc, w.target.texture, FrameTag{frame++, true, false, false});
    render::gpu_submit_frame(*w.t->renderer, *ctx, enc);
    readback_submitted(ring);
    gpu::device_poll(ctx->device, false);
    while (std::optional<ReadbackFrame> f = readback_collect(ring, *ctx, false)) bytes += f->pixels.size();
  }
  for (ReadbackFrame& f : readback_drain(ring, *ctx)) bytes += f.pixels.size();
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_HeadlessFrameThroughTheRing)->Unit(benchmark::kMillisecond);

void BM_HeadlessFrameReadAtOnce(benchmark::State& state) {
  const gpu::GpuContext* ctx = device();
  if (!ctx) return state.SkipWithError("no Vulkan device");
  Window w(*ctx);
  uint64_t bytes = 0;
  auto draw = [&] {
    gpu::CommandEncoder enc = gpu::create_command_encoder(ctx->device, "frame");
    w.frame(*ctx, enc);
    render::gpu_submit_frame(*w.t->renderer, *ctx, enc);
    Result<std::vector<uint8_t>> px = render::offscreen_read_pixels(*ctx, w.target);
    bytes += px ? px->size() : 0;
  };
  for (int i = 0; i < 5; ++i) draw();
  const long before = rss_kib();
  for (auto _ : state) draw();
  state.counters["rss_growth_kib_per_frame"] = double(rss_kib() - before) / double(state.iterations());
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_HeadlessFrameReadAtOnce)->Unit(benchmark::kMillisecond);

}  // namespace
