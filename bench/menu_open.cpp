// The first open of the More menu in a window that has drawn only its unpaired scene, against an
// ordinary frame of the same window and the menu's second open: the first open is where the
// menu's layer pipelines would be made if nothing made them earlier (argument 0), or takes what
// was made and drawn aside after the first frames (1); or every frame is painted on the CPU, as
// a CPU device's window paints it (2). Each window is new, with a renderer of its own made as a
// window whose device draws makes it, on the one device.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "app/src/entry.h"
#include "bench/gpu_device.h"
#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/render/kind_pipelines.h"
#include "zarn/src/render/kind_set.h"
#include "zarn/src/render/layers.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/pipeline_warm.h"
#include "zarn/src/render/renderer.h"
#include "zarn/src/tooling/tool_input.h"
#include "zarn/src/tooling/virtual_desktop/displays.h"
#include "zarn/src/window/cpu_frames.h"
#include "zarn/src/window/window_redraw.h"

namespace {

using namespace zarn;

using bench::device;
using clock_type = std::chrono::steady_clock;

struct Window {
  vantorell::VantorellSpec spec = vantorell::demo_app_spec();
  std::unique_ptr<ToolRuntime> t;
  render::OffscreenTarget target;
  DesktopLayout layout = parse_desktop_script(ToolingArgs{}, std::nullopt);
  double time = 0;
  bool painted = false;
  std::shared_ptr<CpuFramePainter> painter;
  explicit Window(const gpu::GpuContext& ctx, bool painted) : painted(painted) {
    t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 2);
    // Made ahead, as a window makes its renderer.
    t->renderer = render::renderer_new_ahead(ctx, gpu::TextureFormat::Rgba8Unorm);
    target = render::offscreen_target_new(ctx, 1520, 1040, gpu::TextureFormat::Rgba8Unorm);
  }
  // One frame drawn and waited for, in milliseconds.
  double frame(const gpu::GpuContext& ctx) {
    const auto t0 = clock_type::now();
    time += 1.0 / 60;
    headless_drain(*t, layout, time);
    tool_frame_turn(*t, 1.0 / 60);
    if (painted) {
      if (!cpu_frame_paint(painter, *t->runtime, *t->text, 1520, 1040, frame_clear_color(*t->runtime))) return 1e9;
      return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
    }
    gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "frame");
    draw_offscreen(*t, ctx, enc, target.view, gpu::TextureFormat::Rgba8Unorm, 1520, 1040);
    render::gpu_submit_frame(*t->renderer, ctx, enc);
    gpu::device_poll(ctx.device, true);
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
  }
  bool press(std::string_view key) {
    Result<Point> at = tool_element_point(*t, key);
    return at && tool_apply_input(*t, script_kind::PointerMove{}, *at) &&
           tool_apply_input(*t, script_kind::PrimaryDown{}, *at) && tool_apply_input(*t, script_kind::PrimaryUp{}, *at);
  }
};

void BM_FirstMenuOpen(benchmark::State& state) {
  const gpu::GpuContext* ctx = device();
  if (!ctx) return state.SkipWithError("no Vulkan device");
  double first = 1e9, plain = 1e9, again = 1e9;
  for (auto _ : state) {
    state.PauseTiming();
    Window w(*ctx, state.range(0) == 2);
    // A painted window's ordinary frame paints every tile, as the first after a long rest does.
    for (int i = 0; i < 3; ++i) {
      cpu_frames_release(w.painter.get());
      plain = std::min(plain, w.frame(*ctx));
    }
    // As a window does once its first frame is on the screen.
    if (state.range(0) == 1) {
      render::Renderer& r = *w.t->renderer;
      render::renderer_warm_after_first_frame(r, *ctx);
      // A person's first click comes some time after the window shows, when what it started
      // then is made: waited for here, not slept on, so that the open starts as warm as the
      // frames before it.
      render::renderer_add_format(r, *ctx, render::kLayerFormat);
      const gpu::RenderPipeline& layer = render::uber_pipeline_for(r, render::kLayerFormat);
      for (uint8_t kind = 0; kind < 12; ++kind)
        if (render::kFirstKindSet & (uint32_t{1} << kind)) (void)render::kind_pipeline(r, layer, kind);
      // And as a window does once it first has nothing to draw.
      render::renderer_warm_draws(r, *ctx);
    }
    state.ResumeTiming();
    if (!w.press("menu-button")) return state.SkipWithError("no menu button");
    // The press is handled in the next turn and the menu drawn in a turn after it: the slowest
    // of the first few frames is the open.
    double f = 0;
    for (int i = 0; i < 4; ++i) f = std::max(f, w.frame(*ctx));
    state.PauseTiming();
    first = std::min(first, f);
    if (!tool_element_point(*w.t, "more-menu")) return state.SkipWithError("the menu did not open");
    for (int i = 0; i < 30; ++i) w.frame(*ctx);
    (void)w.press("menu-button");
    for (int i = 0; i < 30; ++i) w.frame(*ctx);
    (void)w.press("menu-button");
    double a = 0;
    for (int i = 0; i < 4; ++i) a = std::max(a, w.frame(*ctx));
    again = std::min(again, a);
    state.ResumeTiming();
  }
  state.counters["first_open_ms"] = first;
  state.counters["frame_ms"] = plain;
  state.counters["second_open_ms"] = again;
  state.counters["first_open_frames"] = first / plain;
}
BENCHMARK(BM_FirstMenuOpen)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
