// The first frames of a window whose text draws from glyph outlines (mode 3) against the classic
// atlas (mode 0): the gallery's paragraphs at 11, 14 and 24 points (760 × 520 points at scale 2)
// in a new window each time, so every glyph is new. Timed: the frame turns, the draws (with the
// outline variant's build in mode 3) and the waits for the GPU. Beside them the two ways the
// outline mode's glyph boxes get their coverage, over the same boxes: the GPU's "atlas fill"
// passes from the outlines, and the painting pool's fill of a CPU frame (`cpu_atlas_fill`).
// Counters: boxes filled on the GPU, and the CPU's masks and their texels.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/src/entry.h"
#include "bench/gpu_device.h"
#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/render/cpu_boot/fill.h"
#include "zarn/src/render/fill.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/render/renderer.h"
#include "zarn/src/text/atlas_fill.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/window/text_mode_record.h"

namespace {

using namespace zarn;

using bench::device;

constexpr uint32_t kWidth = 1520, kHeight = 1040;

// The story's variant for a mode: "Mode 3 · outline".
std::string variant_for(uint8_t mode) {
  const char* kind = mode == 8 ? "subpixel" : mode >= 3 && mode <= 7 ? "outline" : "classic";
  return "Mode " + std::to_string(mode) + " \xC2\xB7 " + kind;
}

struct Window {
  vantorell::VantorellSpec spec = vantorell::demo_app_spec();
  std::unique_ptr<ToolRuntime> t;
  render::OffscreenTarget target;

  Window(const gpu::GpuContext& ctx, uint8_t mode) {
    ToolingArgs args;
    args.playground = PlaygroundAsk{"Zarn/Text/Render modes"};
    args.variant = variant_for(mode);
    t = build_tool_runtime(spec, "main", args, true, 2);
    target = render::offscreen_target_new(ctx, kWidth, kHeight, gpu::TextureFormat::Rgba8Unorm);
  }

  // Each frame builds and paints anew, as a window's first frames do.
  void turn() {
    t->runtime->rebuild_needed = true;
    tool_frame_turn(*t, 1.0 / 60);
  }

  void frame(const gpu::GpuContext& ctx) {
    turn();
    draw(ctx);
  }

  void draw(const gpu::GpuContext& ctx) {
    gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "frame");
    draw_offscreen(*t, ctx, enc, target.view, gpu::TextureFormat::Rgba8Unorm, kWidth, kHeight);
    render::gpu_submit_frame(*t->renderer, ctx, enc);
    gpu::device_poll(ctx.device, true);
  }

  GlyphAtlas& atlas() { return t->text->glyphs.atlas; }
};

// Frames 1 to `frames` of a new window. In an outline mode the first frame's glyphs are
// masks made on the CPU while the renderer builds its outline variant; from the second on the
// GPU fills them from their outlines.
void BM_FirstFramesInMode(benchmark::State& state) {
  const gpu::GpuContext* ctx = device();
  if (!ctx) return state.SkipWithError("no Vulkan device");
  const uint8_t mode = uint8_t(state.range(0));
  const int64_t frames = state.range(1);
  uint64_t fills = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<Window>(*ctx, mode);
    state.ResumeTiming();
    for (int64_t i = 0; i < frames; ++i) w->frame(*ctx);
    state.PauseTiming();
    fills += w->t->text->glyphs.queued_gpu_fills;
    w.reset();
    state.ResumeTiming();
  }
  state.counters["gpu_fills"] = double(fills) / double(state.iterations());
}
BENCHMARK(BM_FirstFramesInMode)->ArgNames({"mode", "frames"})->Args({0, 1})->Args({3, 1})->Args({0, 2})->Args({3, 2})
    ->Unit(benchmark::kMillisecond);

// A window in mode 3 made with a renderer that draws from outlines already (as a window made
// again after a hide is), so that its first frame's glyph boxes wait to be filled from their
// outlines. A brand-new renderer builds its outline variant during the first frame, whose glyphs
// are then masks made on the CPU. The atlas as it stands after the turn is kept, so that each
// fill starts from the same queue.
struct PendingFills {
  Window w;
  GlyphAtlas queued;
  uint64_t boxes = 0;

  explicit PendingFills(const gpu::GpuContext& ctx) : w(ctx, 3) {
    {
      Window first(ctx, 3);
      first.frame(ctx);
      w.t->renderer = std::move(first.t->renderer);
    }
    text_render_mode_record(*w.t->renderer, w.t->text->glyphs);
    w.turn();
    queued = w.atlas();
    GlyphAtlas counted = queued;  // taking the jobs empties the queues
    for (const FillJob& job : take_pending_atlas_fills(counted, FillTake::Peek)) boxes += job.items.size();
    // Its outlines and pages go up with the first draw.
    w.draw(ctx);
  }
};

// The first frame of that window: the turn, the fill from outlines and the draw.
void BM_OutlineFirstFrameOnAnOutlineRenderer(benchmark::State& state) {
  const gpu::GpuContext* ctx = device();
  if (!ctx) return state.SkipWithError("no Vulkan device");
  uint64_t fills = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<Window>(*ctx, 3);
    {
      Window first(*ctx, 3);
      first.frame(*ctx);
      w->t->renderer = std::move(first.t->renderer);
    }
    text_render_mode_record(*w->t->renderer, w->t->text->glyphs);
    state.ResumeTiming();
    w->frame(*ctx);
    state.PauseTiming();
    fills += w->t->text->glyphs.queued_gpu_fills;
    w.reset();
    state.ResumeTiming();
  }
  state.counters["gpu_fills"] = double(fills) / double(state.iterations());
}
BENCHMARK(BM_OutlineFirstFrameOnAnOutlineRenderer)->Unit(benchmark::kMillisecond);

void BM_OutlineFillOnTheGpu(benchmark::State& state) {
  const gpu::GpuContext* ctx = device();
  if (!ctx) return state.SkipWithError("no Vulkan device");
  PendingFills p(*ctx);
  render::Renderer& r = *p.w.t->renderer;
  if (r.text_mode != render::TextMode::Windfoil) return state.SkipWithError("the device draws no text from outlines");
  if (p.boxes == 0) return state.SkipWithError("no glyph box waits for a fill");
  for (auto _ : state) {
    state.PauseTiming();
    p.w.atlas() = p.queued;
    state.ResumeTiming();
    render::queue_atlas_fills(r, *ctx, render::renderer_belt(r, *ctx), p.w.atlas());
    render::run_atlas_fill(r);
    gpu::device_poll(ctx->device, true);
  }
  state.counters["boxes"] = double(p.boxes);
}
BENCHMARK(BM_OutlineFillOnTheGpu)->Unit(benchmark::kMillisecond);

// The same boxes filled on the painting pool, as the CPU's first frame fills them.
void BM_OutlineFillOnThePaintingPool(benchmark::State& state) {
  const gpu::GpuContext* ctx = device();
  if (!ctx) return state.SkipWithError("no Vulkan device");
  PendingFills p(*ctx);
  if (p.boxes == 0) return state.SkipWithError("no glyph box waits for a fill");
  cpu_boot::PaintThreads pool(uint32_t(state.range(0)));
  uint64_t masks = 0, texels = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GlyphAtlas atlas = p.queued;
    state.ResumeTiming();
    const cpu_boot::AtlasFillStats s = cpu_boot::cpu_atlas_fill(pool, atlas);
    masks += s.masks;
    texels += s.texels;
    state.PauseTiming();
    benchmark::DoNotOptimize(atlas);
    {
      GlyphAtlas gone = std::move(atlas);
    }
    state.ResumeTiming();
  }
  state.counters["masks"] = double(masks) / double(state.iterations());
  state.counters["texels"] = double(texels) / double(state.iterations());
}
BENCHMARK(BM_OutlineFillOnThePaintingPool)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
