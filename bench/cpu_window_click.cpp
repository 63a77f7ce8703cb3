// A click in a CPU device's window: the demo window at scale 1, its runtime built as the
// application's, painted by the CPU frame painter and copied into an image as the window's
// surface takes it. The Terminal switch is pressed once the window rests; the time runs from the
// press to the first changed frame painted, copied and finished on the device. Each round makes
// two windows and alternates them: one whose painter kept its last frame through the rest, as a
// window does now, and one whose painter let it go first, as after a long rest.
//
// Counters: kept_ms and released_ms (medians), kept_over_released, frames_to_change (turns from
// the press to the changed frame, the kept window's) and plain_ms (a repaint of every tile).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "app/src/entry.h"
#include "bench/gpu_device.h"
#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/tooling/tool_input.h"
#include "zarn/src/tooling/virtual_desktop/displays.h"
#include "zarn/src/window/cpu_frames.h"
#include "zarn/src/window/window_redraw.h"

namespace {

using namespace zarn;

using bench::device;
using clock_type = std::chrono::steady_clock;

constexpr uint32_t kWidth = 760, kHeight = 520;

struct Window {
  vantorell::VantorellSpec spec = vantorell::demo_app_spec();
  std::unique_ptr<ToolRuntime> t;
  DesktopLayout layout = parse_desktop_script(ToolingArgs{}, std::nullopt);
  WindowGpu g;
  gpu::Texture image;
  double time = 0;
  std::shared_ptr<CpuFramePainter> painter;

  explicit Window(const gpu::GpuContext& ctx) {
    t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 1);
    g.ctx = ctx;
    gpu::SurfaceConfiguration& c = g.surface.choice.config;
    c.format = gpu::TextureFormat::Bgra8Unorm;
    c.usage = gpu::kTextureCopyDst | gpu::kTextureRenderAttachment;
    c.width = kWidth;
    c.height = kHeight;
    image = gpu::create_texture(ctx.device, gpu::TextureDescriptor{"surface image", kWidth, kHeight, 1, 1, 1,
                                                                   c.format, c.usage});
  }
  std::span<const Instance> stream() const {
    const Runtime& rt = *t->runtime;
    if (!rt.painting.paint) return {};
    return rt.painting.paint->stream.instances;
  }
  // One frame turned, painted, copied and waited for; whether another is wanted.
  bool frame() {
    time += 1.0 / 60;
    headless_drain(*t, layout, time);
    const bool again = tool_frame_turn(*t, 1.0 / 60);
    Runtime& rt = *t->runtime;
    if (!cpu_frame_draw(painter, g, rt, *t->text, image, frame_clear_color(rt))) return false;
    gpu::device_poll(g.ctx.device, true);
    return again;
  }
  void settle() {
    for (int i = 0; i < 600 && frame(); ++i) {
    }
    // As the window does when it has nothing to draw.
    cpu_frames_rest(painter.get(), clock_type::now());
  }
  bool press(std::string_view key) {
    Result<Point> at = tool_element_point(*t, key);
    return at && tool_apply_input(*t, script_kind::PointerMove{}, *at) &&
           tool_apply_input(*t, script_kind::PrimaryDown{}, *at) && tool_apply_input(*t, script_kind::PrimaryUp{}, *at);
  }
  // From the press to the first frame whose stream differs, in milliseconds; the turns taken.
  std::pair<double, int> click() {
    const std::vector<Instance> before(stream().begin(), stream().end());
    const auto t0 = clock_type::now();
    if (!press("terminal-toggle")) return {-1, 0};
    for (int turns = 1; turns <= 8; ++turns) {
      (void)frame();
      std::span<const Instance> now = stream();
      if (now.size() != before.size() || std::memcmp(now.data(), before.data(), now.size_bytes()) != 0)
        return {std::chrono::duration<double, std::milli>(clock_type::now() - t0).count(), turns};
    }
    return {-1, 0};
  }
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_CpuWindowClickToFrame(benchmark::State& state) {
  const gpu::GpuContext* ctx = device();
  if (!ctx) return state.SkipWithError("no Vulkan device");
  if (gpu::adapter_info(ctx->adapter).device_type != gpu::DeviceType::Cpu)
    return state.SkipWithError("the device is not a CPU one");
  std::vector<double> kept, released, plain;
  int turns = 0;
  uint32_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Window a(*ctx), b(*ctx);
    a.settle();
    b.settle();
    cpu_frames_release(b.painter.get());
    const auto p0 = clock_type::now();
    (void)b.frame();
    plain.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - p0).count());
    cpu_frames_rest(b.painter.get(), clock_type::now());
    cpu_frames_release(b.painter.get());
    state.ResumeTiming();
    // The two alternate which goes first.
    std::pair<double, int> ka, kb;
    if (round++ % 2 == 0) {
      ka = a.click();
      kb = b.click();
    } else {
      kb = b.click();
      ka = a.click();
    }
    if (ka.first < 0 || kb.first < 0) return state.SkipWithError("the click changed no frame");
    kept.push_back(ka.first);
    released.push_back(kb.first);
    turns = ka.second;
  }
  state.counters["kept_ms"] = median(kept);
  state.counters["released_ms"] = median(released);
  state.counters["kept_over_released"] = median(kept) / median(released);
  state.counters["frames_to_change"] = turns;
  state.counters["plain_ms"] = median(plain);
}
BENCHMARK(BM_CpuWindowClickToFrame)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
