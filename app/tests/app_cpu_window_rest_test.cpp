// A CPU device's window keeps its last painted frame through a rest and repaints only the tiles
// a click changed: every frame after the click is the picture a painter that kept nothing paints
// of the same turn, byte for byte, also where frames follow before the device's last copy ended,
// and a long rest lets the kept frame go.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "app/src/entry.h"
#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/tooling/tool_input.h"
#include "zarn/src/tooling/virtual_desktop/displays.h"
#include "zarn/src/window/cpu_frames.h"
#include "zarn/src/window/window_redraw.h"
#include "zarn/tests/gpu_test_device.h"

namespace vantorell::app_cpu_window_rest_test {
namespace {

using namespace zarn;
using clock_type = std::chrono::steady_clock;

constexpr uint32_t kWidth = 760, kHeight = 520;

// The window's surface image as a texture the painted frame is copied into and read back from.
struct Image {
  WindowGpu g;
  render::OffscreenTarget target;
  explicit Image(const gpu::GpuContext& ctx) {
    g.ctx = ctx;
    gpu::SurfaceConfiguration& c = g.surface.choice.config;
    c.format = gpu::TextureFormat::Bgra8Unorm;
    c.usage = gpu::kTextureCopyDst | gpu::kTextureCopySrc | gpu::kTextureRenderAttachment;
    c.width = kWidth;
    c.height = kHeight;
    target.width = kWidth;
    target.height = kHeight;
    target.format = c.format;
    target.padded_row_bytes = (kWidth * 4 + 255) / 256 * 256;
    target.texture = gpu::create_texture(
        ctx.device, gpu::TextureDescriptor{"surface image", kWidth, kHeight, 1, 1, 1, c.format, c.usage});
    target.readback = gpu::create_buffer(
        ctx.device, gpu::BufferDescriptor{"readback", uint64_t{target.padded_row_bytes} * kHeight,
                                          gpu::kBufferMapRead | gpu::kBufferCopyDst, false});
  }
  bool draw(std::shared_ptr<CpuFramePainter>& painter, ToolRuntime& t) {
    if (!cpu_frame_draw(painter, g, *t.runtime, *t.text, target.texture, frame_clear_color(*t.runtime))) return false;
    gpu::device_poll(g.ctx.device, true);
    return true;
  }
  // Twice, the second while the device may still be copying the first out of the painter's
  // buffer, as frames of an animation come.
  bool draw_twice(std::shared_ptr<CpuFramePainter>& painter, ToolRuntime& t) {
    const std::array<float, 4> clear = frame_clear_color(*t.runtime);
    return cpu_frame_draw(painter, g, *t.runtime, *t.text, target.texture, clear) &&
           cpu_frame_draw(painter, g, *t.runtime, *t.text, target.texture, clear);
  }
  std::vector<uint8_t> pixels() {
    Result<std::vector<uint8_t>> p = render::offscreen_read_pixels(g.ctx, target);
    return p ? *p : std::vector<uint8_t>();
  }
};

std::vector<Instance> stream_of(const ToolRuntime& t) {
  const Runtime& rt = *t.runtime;
  if (!rt.painting.paint) return {};
  return rt.painting.paint->stream.instances;
}

TEST(CpuWindowRest, AClickAfterARestPaintsWhatAFreshPainterPaintsAndALongRestLetsTheFrameGo) {
  ZARN_NEED_GPU(ctx);
  VantorellSpec spec = demo_app_spec();
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 1);
  const DesktopLayout layout = parse_desktop_script(ToolingArgs{}, std::nullopt);
  Image kept_image(*ctx), fresh_image(*ctx), quick_image(*ctx);
  std::shared_ptr<CpuFramePainter> kept, fresh, quick;
  double time = 0;
  auto turn = [&] {
    time += 1.0 / 60;
    headless_drain(*t, layout, time);
    return tool_frame_turn(*t, 1.0 / 60);
  };
  bool again = true;
  for (int i = 0; i < 600 && again; ++i) {
    again = turn();
    ASSERT_TRUE(kept_image.draw(kept, *t)) << "the demo's frame is one the CPU paints";
  }
  ASSERT_FALSE(again) << "the demo never came to rest";
  const auto rested = clock_type::now();
  cpu_frames_rest(kept.get(), rested);
  const std::optional<WindowInstant> release = cpu_frames_release_at(kept.get());
  ASSERT_TRUE(release);
  EXPECT_EQ(*release, rested + kCpuFramesLongRest);

  const std::vector<Instance> before = stream_of(*t);
  Result<Point> at = tool_element_point(*t, "terminal-toggle");
  ASSERT_TRUE(at) << "the demo shows the Terminal switch";
  ASSERT_TRUE(tool_apply_input(*t, script_kind::PointerMove{}, *at));
  ASSERT_TRUE(tool_apply_input(*t, script_kind::PrimaryDown{}, *at));
  ASSERT_TRUE(tool_apply_input(*t, script_kind::PrimaryUp{}, *at));
  bool changed = false;
  for (int i = 0; i < 90; ++i) {
    (void)turn();
    const std::vector<Instance> now = stream_of(*t);
    changed = changed || now.size() != before.size() ||
              std::memcmp(now.data(), before.data(), now.size() * sizeof(Instance)) != 0;
    ASSERT_TRUE(kept_image.draw(kept, *t));
    EXPECT_FALSE(cpu_frames_release_at(kept.get())) << "a frame painted ends the rest";
    // Each frame painted whole by a painter that remembers nothing.
    cpu_frames_release(fresh.get());
    ASSERT_TRUE(fresh_image.draw(fresh, *t));
    const std::vector<uint8_t> a = kept_image.pixels(), b = fresh_image.pixels();
    ASSERT_EQ(a.size(), size_t{kWidth} * kHeight * 4);
    ASSERT_TRUE(a == b) << "frame " << i << " after the click differs from a whole repaint";
    ASSERT_TRUE(quick_image.draw_twice(quick, *t));
    ASSERT_TRUE(quick_image.pixels() == b) << "frame " << i << " drawn before the last copy ended differs";
    if (i % 30 == 29) cpu_frames_rest(kept.get(), clock_type::now());
  }
  EXPECT_TRUE(changed) << "the click changed nothing on the screen";

  // After a long rest the kept frame goes, and the next frame is painted whole, the same.
  cpu_frames_rest(kept.get(), clock_type::now());
  cpu_frames_release(kept.get());
  EXPECT_FALSE(cpu_frames_release_at(kept.get()));
  const std::vector<uint8_t> last = kept_image.pixels();
  ASSERT_TRUE(kept_image.draw(kept, *t));
  EXPECT_TRUE(kept_image.pixels() == last);
}

// The acquire beside the turn: the turn stays on the calling thread, the acquire is made once,
// and both have ended when the call returns, with or without painting threads.
TEST(CpuWindowRest, WorkBesideTheTurnRunsOnceAndEndsWithTheTurn) {
  ZARN_NEED_GPU(ctx);
  VantorellSpec spec = demo_app_spec();
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 1);
  Image image(*ctx);
  std::shared_ptr<CpuFramePainter> painted, none;
  (void)tool_frame_turn(*t, 1.0 / 60);
  ASSERT_TRUE(image.draw(painted, *t)) << "the demo's frame is one the CPU paints";
  for (CpuFramePainter* painter : {painted.get(), none.get()}) {
    const std::thread::id caller = std::this_thread::get_id();
    for (int round = 0; round < 50; ++round) {
      std::thread::id here_on;
      std::atomic<int> asides{0};
      std::atomic<bool> here_done{false};
      bool aside_saw_here = false;
      cpu_frames_beside(
          painter,
          [&] {
            here_on = std::this_thread::get_id();
            here_done.store(true);
          },
          [&] {
            asides.fetch_add(1);
            if (!painter) aside_saw_here = here_done.load();
          });
      EXPECT_EQ(here_on, caller) << "round " << round;
      EXPECT_EQ(asides.load(), 1) << "round " << round;
      if (!painter) EXPECT_TRUE(aside_saw_here) << "without threads the aside follows";
    }
  }
}

}  // namespace
}  // namespace vantorell::app_cpu_window_rest_test
