// A window's redraw: the surface configuration chosen from what a surface offers, the clear
// colour, and frames drawn into a real window of the test's X server through the GPU, with the
// driver's answers forced where a healthy driver never gives them (an occluded surface, a
// time-out, an outdated or lost surface, a lost device, a device that can't be made).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef ZARN_MIMALLOC
#include <mimalloc.h>
#endif

#include "zarn-base/src/trace_marks.h"
#include "zarn-motion/src/store/animate.h"
#include "zarn-motion/src/store/tracks.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/live_builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/live/live_motion.h"
#include "zarn/src/runtime/elements/notifier.h"
#include "zarn/src/runtime/visibility.h"
#include "zarn/src/runtime/frame_turn.h"
#include "zarn/tests/build_fixture.h"
#include "zarn/tests/gpu_test_device.h"
#include "zarn/tests/private_x_server.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/surface.h"
#include "zarn/src/gpu/vk_loader.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/text/outline/store.h"
#include "zarn/src/text/text_frame.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/render/kind_pipelines.h"
#include "zarn/src/render/kind_set.h"
#include "zarn/src/render/layers.h"
#include "zarn/src/render/pipeline_warm.h"
#include "zarn/src/window/window_redraw.h"

namespace zarn::window_redraw_test {
namespace {

using namespace std::chrono_literals;
using gpu::TextureFormat;

TEST(SurfaceChoice, FormatFollowsWhatTheSurfaceOffersAndTheBlending) {
  struct Case {
    const char* name;
    std::vector<TextureFormat> offered;
    bool srgb_blend;
    TextureFormat format;
    std::vector<TextureFormat> view_formats;
  };
  const std::vector<Case> cases = {
      {"first sRGB format when colours blend in linear light",
       {TextureFormat::Bgra8Unorm, TextureFormat::Bgra8UnormSrgb},
       false,
       TextureFormat::Bgra8UnormSrgb,
       {}},
      {"its twin without sRGB when colours blend as stored",
       {TextureFormat::Bgra8UnormSrgb, TextureFormat::Bgra8Unorm},
       true,
       TextureFormat::Bgra8Unorm,
       {}},
      {"sRGB with the twin as view format when the twin is not offered",
       {TextureFormat::Rgba8UnormSrgb},
       true,
       TextureFormat::Rgba8UnormSrgb,
       {TextureFormat::Rgba8Unorm}},
      {"only formats without sRGB: the first offered",
       {TextureFormat::Rgba16Float, TextureFormat::Bgra8Unorm},
       false,
       TextureFormat::Rgba16Float,
       {}},
  };
  for (const Case& c : cases) {
    gpu::SurfaceCapabilities caps;
    caps.formats = c.offered;
    caps.alpha_modes = {gpu::CompositeAlpha::Opaque};
    std::optional<SurfaceChoice> got = surface_choice_from(caps, 300, 200, c.srgb_blend);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->config.format, c.format) << c.name;
    EXPECT_EQ(got->view_formats, c.view_formats) << c.name;
    EXPECT_EQ(surface_view_format(*got), c.view_formats.empty() ? c.format : c.view_formats[0]) << c.name;
    EXPECT_EQ(got->config.present_mode, gpu::PresentMode::Fifo) << c.name;
  }
}

TEST(SurfaceChoice, AnEmptyWindowIsOnePixelAndASurfaceWithoutFormatsHasNone) {
  gpu::SurfaceCapabilities caps;
  EXPECT_FALSE(surface_choice_from(caps, 10, 10, false));
  caps.formats = {TextureFormat::Bgra8UnormSrgb};
  caps.usages = gpu::kTextureCopySrc;
  std::optional<SurfaceChoice> got = surface_choice_from(caps, 0, 0, false);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->config.width, 1u);
  EXPECT_EQ(got->config.height, 1u);
  EXPECT_TRUE(got->config.usage & gpu::kTextureCopySrc);
  // Resizing from 0 × 0 to 1 × 1 changes nothing.
  WindowSurface ws;
  ws.choice = *got;
  EXPECT_FALSE(window_surface_resize(ws, nullptr, 1, 1));
  EXPECT_TRUE(window_surface_resize(ws, nullptr, 40, 30));
  EXPECT_EQ(ws.choice.config.width, 40u);
}

// Only a transparent window whose compositor takes straight alpha draws its frames into the
// conversion target, in the format frames are drawn in; the target follows the window's size.
TEST(SurfaceChoice, OnlyATransparentWindowOnAStraightAlphaCompositorDrawsThroughTheConversion) {
  ZARN_NEED_GPU(ctx);
  struct Case {
    const char* name;
    bool transparent;
    gpu::CompositeAlpha alpha;
    bool converts;
  };
  const Case cases[] = {
      {"transparent, straight alpha", true, gpu::CompositeAlpha::PostMultiplied, true},
      {"transparent, premultiplied", true, gpu::CompositeAlpha::PreMultiplied, false},
      {"opaque on a straight-alpha compositor", false, gpu::CompositeAlpha::PostMultiplied, false},
      {"opaque", false, gpu::CompositeAlpha::Opaque, false},
  };
  for (const Case& c : cases) {
    WindowSurface ws;
    ws.choice.config.format = TextureFormat::Bgra8UnormSrgb;
    ws.choice.view_formats = {TextureFormat::Bgra8Unorm};
    ws.choice.config.width = 40;
    ws.choice.config.height = 30;
    ws.choice.config.alpha_mode = c.alpha;
    // A target left from before goes when the window no longer needs one.
    ws.straight = render::build_straight_alpha_pipeline(*ctx, TextureFormat::Rgba8Unorm, 2, 2);
    straight_alpha_prepare(ws, *ctx, c.transparent);
    ASSERT_EQ(ws.straight.has_value(), c.converts) << c.name;
    if (!c.converts) continue;
    EXPECT_EQ(ws.straight->format, TextureFormat::Bgra8Unorm) << c.name << ": the view's format";
    EXPECT_EQ(gpu::texture_descriptor(ws.straight->target.texture).width, 40u) << c.name;
    EXPECT_TRUE(window_surface_resize(ws, &*ctx, 64, 48));
    EXPECT_EQ(gpu::texture_descriptor(ws.straight->target.texture).width, 64u) << c.name;
    EXPECT_EQ(gpu::texture_descriptor(ws.straight->target.texture).height, 48u) << c.name;
  }
}

TEST(SurfaceChoice, SrgbFormatsLoseTheirEncodingAndOthersStay) {
  EXPECT_EQ(format_without_srgb(TextureFormat::Bgra8UnormSrgb), TextureFormat::Bgra8Unorm);
  EXPECT_EQ(format_without_srgb(TextureFormat::Rgba8UnormSrgb), TextureFormat::Rgba8Unorm);
  EXPECT_EQ(format_without_srgb(TextureFormat::Astc4x4UnormSrgb), TextureFormat::Astc4x4Unorm);
  EXPECT_EQ(format_without_srgb(TextureFormat::Bgra8Unorm), TextureFormat::Bgra8Unorm);
  EXPECT_EQ(format_without_srgb(TextureFormat::Rgba16Float), TextureFormat::Rgba16Float);
}

// What changes while the window comes up shows at once: until a moment after its first frame.
TEST(WindowComingUp, FromTheStartUntilAMomentAfterTheFirstFrame) {
  WindowDraw d;
  const WindowInstant t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(window_coming_up(d, t0 + std::chrono::hours(1)));
  d.presented = 1;
  d.first_presented = t0;
  EXPECT_TRUE(window_coming_up(d, t0));
  EXPECT_TRUE(window_coming_up(d, t0 + kComingUp - std::chrono::milliseconds(1)));
  EXPECT_FALSE(window_coming_up(d, t0 + kComingUp));
  d.presented = 2;
  EXPECT_FALSE(window_coming_up(d, t0 + std::chrono::hours(1)));
}

TEST(FrameClearColor, TheFirstElementsBackgroundOrTheOneInsideTheWindowFrame) {
  Runtime rt;
  EXPECT_EQ(frame_clear_color(rt), (std::array<float, 4>{0, 0, 0, 1}));
  rt.build.elements.resize(2);
  rt.build.elements[0].visual.background = Color{0.5f, 0.25f, 0, 0.5f};
  rt.build.elements[1].visual.background = Color{0, 0, 1, 1};
  EXPECT_EQ(frame_clear_color(rt), (std::array<float, 4>{0.5f, 0.25f, 0, 1}));
  rt.painting.linear_blend = true;
  const std::array<float, 4> enc = frame_clear_color(rt);
  EXPECT_NEAR(enc[0], 0.7354f, 1e-3);
  EXPECT_NEAR(enc[1], 0.5371f, 1e-3);
  EXPECT_EQ(enc[3], 1.0f);
  rt.build.elements[0].set_key("zarn-frame");
  rt.painting.linear_blend = false;
  EXPECT_EQ(frame_clear_color(rt), (std::array<float, 4>{0, 0, 1, 1}));
  rt.build.elements.resize(1);
  EXPECT_EQ(frame_clear_color(rt), (std::array<float, 4>{0, 0, 0, 1}));
}

// One window of the test's X server with a runtime that shows a coloured box, and the host
// around one redraw. Skipped where no X server or no Vulkan device can be had.
class WindowRedraw : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no X server: " << SDL_GetError();
    video = true;
    WindowAttributes a;
    a.title = "redraw";
    a.inner_size = {160, 100};
    a.min_size = {1, 1};
    a.visible = true;
    auto made = native_window_create(a);
    ASSERT_TRUE(made) << made.error();
    window = *made;
    if (!(SDL_GetWindowFlags(window.window) & SDL_WINDOW_VULKAN)) GTEST_SKIP() << "no Vulkan";

    text = std::make_unique<TextState>(register_text_fonts({}, FamilyPair{"Inter", "Inter"}));
    rt.build.text = text.get();
    rt.painting.linear_blend = true;
    rt.request.caption.caption_mode = 2;
    rt.request.viewport_w = 160;
    rt.request.viewport_h = 100;
    rt.clock_origin = std::chrono::steady_clock::now();
    rt.request.root_view = [](void*, ViewCx&) {
      return el_fill(el_child(test::sized(160, 100), text_from_str("Hello")), Color{0.2f, 0.4f, 0.6f, 1});
    };
    now = std::chrono::steady_clock::now();
    first_frame = first_frame_new(now);
    host.rt = &rt;
    host.text = text.get();
    host.window = &window;
    host.shown = true;
    host.draw = &draw;
    host.redraw = &redraw;
    host.backoff = &backoff;
    host.first_frame = &first_frame;
    host.give_up = [this](const std::string& why) {
      given_up.push_back(why);
      native_window_destroy(window);
    };
  }
  void TearDown() override {
    gpu::clear_acquire_statuses();
    gpu::clear_faults();
    window_draw_release(draw);
    native_window_destroy(window);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // One redraw at an instant later than the last, past any back-off.
  // Binds the box's opacity to `live` and lets the latch listen, as a shown window's does.
  void bind_live(std::shared_ptr<LiveValue> live) {
    rt.live_latch.changed = runtime_notifier_new({});
    runtime_set_visible(rt, true);
    rt.request.root_view = [live](void*, ViewCx&) {
      LiveBinding fade;
      fade.live = live;
      fade.target = LiveTarget::Opacity;
      return el_live(el_fill(el_child(test::sized(160, 100), text_from_str("Hello")), Color{0.2f, 0.4f, 0.6f, 1}),
                     std::move(fade));
    };
    rt.rebuild_needed = true;
  }

  void redraw_later(std::chrono::milliseconds by = 1000ms) {
    now += by;
    host.window = window.window ? &window : nullptr;
    window_redraw(host, now);
  }

  bool video = false;
  NativeWindow window;
  std::unique_ptr<TextState> text;
  Runtime rt;
  WindowInstant now;
  WindowDraw draw;
  RedrawRequest redraw = redraw::Idle{};
  SurfaceBackoff backoff;
  FirstFrame first_frame;
  RedrawHost host;
  std::vector<std::string> given_up;
};

bool marked(const std::string& name) {
  for (const auto& m : trace_snapshot().marks)
    if (m.name == name) return true;
  return false;
}

TEST_F(WindowRedraw, AFrameIsDrawnAndPresentedWithTheFirstFrameMarks) {
  redraw_later();
  EXPECT_EQ(draw.presented, 1u);
  EXPECT_TRUE(draw.first_presented);
  EXPECT_EQ(draw.stats.counters.presents, 1u);
  EXPECT_EQ(draw.surface_replacements, 0);
  ASSERT_TRUE(draw.gpu);
  EXPECT_TRUE(draw.gpu->surface.configured);
  EXPECT_EQ(draw.gpu->surface.choice.config.width, 160u);
  EXPECT_FALSE(rt.painting.paint->stream.instances.empty());
  for (const char* m : {"frame.first.build", "frame.first.encoded", "frame.first.presented"}) EXPECT_TRUE(marked(m)) << m;
  // The redraw request is answered.
  EXPECT_TRUE(std::holds_alternative<redraw::Idle>(redraw) || std::holds_alternative<redraw::Deferred>(redraw));
  // A frame that asks for no other is kept for reuse; until the GPU reports the first frame
  // done, the window draws again.
  redraw_later();
  EXPECT_TRUE(marked("frame.first.gpu_done"));
  EXPECT_EQ(first_frame.phase, FirstFramePhase::Done);
  EXPECT_TRUE(draw.snapshot);
}

// A blurred layer: a frame the CPU painter can't paint. `card` is what the layer holds.
El blurred(El card) {
  card.visual.decoration.mut().motion.blur = 3;
  return card;
}

// The first time the window has nothing to draw after the device drew, a CPU device draws
// aside, once, the kinds a first pop-up brings that its frames have not drawn, in the window's
// format and the layers'.
TEST_F(WindowRedraw, TheFirstIdleAfterTheDeviceDrewDrawsAsideWhatAFirstPopUpBrings) {
  rt.request.root_view = [](void*, ViewCx&) {
    return el_fill(el_child(test::sized(160, 100), blurred(el_fill(test::sized(80, 50), Color{0.8f, 0.3f, 0.2f, 1}))),
                   Color{0.2f, 0.4f, 0.6f, 1});
  };
  redraw_later();
  redraw_later();
  ASSERT_TRUE(draw.snapshot) << "the window did not go idle";
  EXPECT_TRUE(draw.warm_drawn);
  ASSERT_TRUE(draw.gpu && draw.gpu->renderer);
  const render::Renderer& r = *draw.gpu->renderer;
  if (!r.split_kinds) GTEST_SKIP() << "only a CPU device compiles a kind at its first draw";
  EXPECT_EQ(draw.device_presented, draw.presented);
  for (const gpu::TextureFormat format : {r.format, render::kLayerFormat})
    EXPECT_EQ(render::kinds_drawn_in(r, format) & render::kWarmDrawKinds, render::kWarmDrawKinds)
        << "format " << int(format);
}

#ifdef ZARN_MIMALLOC
// Whether mimalloc hands a freed page back as it is freed, not after its delay.
bool returns_at_once() { return mi_option_get(mi_option_decommit_delay) == 0; }

// From the first frame on the screen until a second has passed, and whenever the window rests,
// freed pages go back to the system at once; a window drawing after that second keeps them.
TEST_F(WindowRedraw, FreedPagesGoBackAtOnceThroughStartUpAndAtRest) {
  if (returns_at_once()) GTEST_SKIP() << "MIMALLOC_DECOMMIT_DELAY=0 returns every page at once";
  const bool first_in_process = !first_frame_presented();
  redraw_later(10ms);
  if (first_in_process) {
    EXPECT_TRUE(returns_at_once());
  }
  redraw_later(10ms);
  ASSERT_TRUE(draw.snapshot) << "the window did not go idle";
  EXPECT_TRUE(returns_at_once());
  // A live value on its way keeps it drawing, two seconds on. A busy server may refuse an image
  // now and then: the window redraws until it has presented.
  auto live = std::make_shared<LiveValue>();
  live_set(*live, {1, 0, 0, 0});
  bind_live(live);
  redraw_later();
  live_interpolate(*live, {1, 0, 0, 0}, {0.5f, 0, 0, 0}, 0.2);
  const uint64_t presented = draw.presented;
  redraw_later(2000ms);
  for (int i = 0; i < 20 && draw.presented == presented; ++i) redraw_later();
  ASSERT_GT(draw.presented, presented);
  ASSERT_FALSE(draw.snapshot);
  EXPECT_FALSE(returns_at_once());
  // Once it has arrived the window rests.
  const auto limit = std::chrono::steady_clock::now() + 20s;
  while (!draw.snapshot && std::chrono::steady_clock::now() < limit) redraw_later(10ms);
  ASSERT_TRUE(draw.snapshot);
  EXPECT_TRUE(returns_at_once());
}
#endif

bool poll_until(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The fixture's window alone on an X server of its own, whose pixels the test reads back: other
// tests' windows on the shared server may lie over it.
class WindowRedrawAlone : public WindowRedraw {
 protected:
  void SetUp() override {
    if (!program_available("Xvfb") || !program_available("ffmpeg")) GTEST_SKIP() << "needs Xvfb and ffmpeg";
    ASSERT_TRUE(x.start());
    if (const char* d = std::getenv("DISPLAY")) shared = d;
    setenv("DISPLAY", x.display.c_str(), 1);
    WindowRedraw::SetUp();
  }
  void TearDown() override {
    WindowRedraw::TearDown();
    if (shared)
      setenv("DISPLAY", shared->c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  // The window's pixels as the X server shows them, RGB rows.
  std::string grab() {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window.window, &wx, &wy);
    return run_on_display(x.display, "ffmpeg -loglevel error -f x11grab -video_size 160x100 -i " + x.display + "+" +
                                         std::to_string(wx) + "," + std::to_string(wy) +
                                         " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  }
  PrivateXServer x;
  std::optional<std::string> shared;
};

// A CPU device's frames are painted on the CPU and copied into the surface's image, and its
// pipelines are not made. A frame the painter can't paint starts them, and the device draws it as
// the painter would have; the next frame is painted again.
TEST_F(WindowRedrawAlone, ACpuDevicesFramesArePaintedAndTheDeviceDrawsOnlyWhatThePainterCant) {
  Color fill{0.2f, 0.4f, 0.6f, 1};
  bool refused = false;
  rt.request.root_view = [&](void*, ViewCx&) {
    El box = el_child(test::sized(160, 100), text_from_str("Hello"));
    // An empty blurred layer changes no pixel, but the painter refuses it.
    if (refused) box = el_child(std::move(box), blurred(test::sized(4, 4)));
    return el_fill(std::move(box), fill);
  };
  redraw_later();
  ASSERT_EQ(draw.presented, 1u);
  ASSERT_TRUE(draw.gpu && draw.gpu->renderer);
  if (!draw.gpu->renderer->split_kinds) GTEST_SKIP() << "only a CPU device's frames are painted on the CPU";
  EXPECT_EQ(draw.device_presented, 0u) << "the device drew the first frame";
  EXPECT_TRUE(draw.gpu->renderer->pipelines_held) << "pipelines were made for painted frames";

  // The box's colour, sRGB-encoded as the window stores it, and the text's pixels in it.
  auto box_and_text = [](const std::string& px, std::array<uint8_t, 3> colour) {
    if (px.size() != 160 * 100 * 3) return false;
    size_t box = 0, other = 0;
    for (size_t i = 0; i < px.size(); i += 3) {
      const bool in = uint8_t(px[i]) == colour[0] && uint8_t(px[i + 1]) == colour[1] && uint8_t(px[i + 2]) == colour[2];
      (in ? box : other) += 1;
    }
    return box > 160 * 100 / 2 && other > 50;
  };
  std::string painted;
  poll_until([&] { return box_and_text(painted = grab(), {124, 170, 203}); });
  ASSERT_TRUE(box_and_text(painted, {124, 170, 203})) << "the painted frame is not on the screen";

  refused = true;
  rt.rebuild_needed = true;
  redraw_later();
  EXPECT_EQ(draw.device_presented, 1u) << "the device did not draw the frame the painter refused";
  EXPECT_FALSE(draw.gpu->renderer->pipelines_held);
  gpu::device_poll(draw.gpu->ctx.device, true);
  std::string drawn = grab();
  ASSERT_EQ(drawn.size(), painted.size());
  size_t differ = 0;
  int most = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    const int d = std::abs(int(uint8_t(drawn[i])) - int(uint8_t(painted[i])));
    differ += d != 0;
    most = std::max(most, d);
  }
  EXPECT_LE(most, 1) << differ << " values differ";
  EXPECT_LE(differ, 40u);

  refused = false;
  fill = Color{0.6f, 0.4f, 0.2f, 1};
  rt.rebuild_needed = true;
  // The layer leaves and the colour changes over a few frames; the last, at rest, is painted.
  uint64_t presented = 0, device = 0;
  for (int i = 0; i < 40 && !draw.snapshot; ++i) {
    presented = draw.presented;
    device = draw.device_presented;
    redraw_later(100ms);
  }
  ASSERT_TRUE(draw.snapshot) << "the window did not go idle";
  ASSERT_GT(draw.presented, presented);
  EXPECT_EQ(draw.device_presented, device) << "the device drew a frame the painter can paint";
  std::string again;
  poll_until([&] { return box_and_text(again = grab(), {203, 170, 124}); });
  EXPECT_TRUE(box_and_text(again, {203, 170, 124})) << "the next painted frame is not on the screen";

  // At rest the painter let its last frame go: the same frame drawn again paints every tile.
  const uint64_t shown = draw.presented;
  rt.rebuild_needed = true;
  redraw_later();
  for (int i = 0; i < 20 && draw.presented == shown; ++i) redraw_later();
  ASSERT_GT(draw.presented, shown);
  EXPECT_EQ(draw.device_presented, device);
  gpu::device_poll(draw.gpu->ctx.device, true);
  std::string rested;
  poll_until([&] { return (rested = grab()) == again; }, 5s);
  EXPECT_EQ(rested, again) << "the frame after a rest is not the frame before it";
}

// A window painted on the CPU takes up drawing glyphs from outlines at the first outline
// record, as the renderer's preparation does where the device draws; nothing is made for it.
TEST_F(WindowRedraw, APaintedWindowDrawsFromOutlinesOnceTheFirstRecordComes) {
  redraw_later();
  ASSERT_TRUE(draw.gpu && draw.gpu->renderer);
  if (!draw.gpu->renderer->pipelines_held) GTEST_SKIP() << "only a CPU device's frames are painted on the CPU";
  EXPECT_EQ(text->glyphs.text_mode_code, 0);
  const std::vector<Texel> texels(1024, Texel{1, 2, 3, 4});
  ASSERT_TRUE(outline_store_append(text->glyphs.atlas.outlines, texels, false));
  rt.rebuild_needed = true;
  const uint64_t presented = draw.presented;
  for (int i = 0; i < 20 && draw.presented == presented; ++i) redraw_later();
  EXPECT_EQ(text->glyphs.text_mode_code, 1);
  EXPECT_EQ(published_text_mode_code(), 1);
  EXPECT_TRUE(draw.gpu->renderer->pipelines_held);
  EXPECT_EQ(draw.device_presented, 0u);
}

// A first frame the CPU painter can't paint, a blurred layer's, is drawn by the device.
TEST_F(WindowRedraw, AFirstFrameThePainterRefusesIsDrawnByTheDevice) {
  rt.request.root_view = [](void*, ViewCx&) {
    return el_fill(el_child(test::sized(160, 100), blurred(el_fill(test::sized(80, 50), Color{0.8f, 0.3f, 0.2f, 1}))),
                   Color{0.2f, 0.4f, 0.6f, 1});
  };
  redraw_later();
  ASSERT_EQ(draw.presented, 1u);
  ASSERT_TRUE(draw.gpu && draw.gpu->renderer);
  EXPECT_EQ(draw.device_presented, 1u);
  EXPECT_TRUE(std::holds_alternative<redraw::Idle>(redraw) || std::holds_alternative<redraw::Deferred>(redraw));
}

TEST_F(WindowRedraw, FailedAcquiresBackOffByTheirCauseAndAreCounted) {
  redraw_later();
  ASSERT_EQ(draw.presented, 1u);
  struct Case {
    gpu::AcquireStatus status;
    int times;
    std::chrono::milliseconds retry;
    uint64_t frame::SurfaceCounters::*counter;
    uint64_t counted;
  };
  const std::vector<Case> cases = {
      {gpu::AcquireStatus::Timeout, 1, 16ms, &frame::SurfaceCounters::acquire_timeout, 1},
      {gpu::AcquireStatus::Error, 1, 16ms, &frame::SurfaceCounters::acquire_timeout, 1},
      // Outdated or lost: configured again and asked once more, which fails too.
      {gpu::AcquireStatus::Outdated, 2, 250ms, &frame::SurfaceCounters::acquire_outdated, 2},
      {gpu::AcquireStatus::Lost, 2, 250ms, &frame::SurfaceCounters::acquire_outdated, 2},
      {gpu::AcquireStatus::Occluded, 1, 250ms, &frame::SurfaceCounters::acquire_occluded, 1},
  };
  for (const Case& c : cases) {
    const frame::SurfaceCounters before = draw.stats.counters;
    gpu::inject_acquire_status(c.status, c.times);
    redraw_later();
    const int status = static_cast<int>(c.status);
    EXPECT_EQ(draw.presented, 1u) << status;
    EXPECT_EQ(draw.stats.counters.*c.counter - before.*c.counter, c.counted) << status;
    ASSERT_TRUE(backoff.retry_at) << status;
    EXPECT_EQ(*backoff.retry_at - now, c.retry) << status;
    EXPECT_FALSE(draw.snapshot) << status;
    EXPECT_EQ(draw.stats.counters.skipped_frames - before.skipped_frames, 1u) << status;
  }
  // An occluded surface suspends drawing until the host clears the flag.
  EXPECT_EQ(draw.draw_flags, kDrawOccludedSurface);
  EXPECT_TRUE(marked("frame.occluded"));
  redraw_later();
  EXPECT_EQ(draw.presented, 1u);
  draw.draw_flags = 0;
  redraw_later();
  EXPECT_EQ(draw.presented, 2u);
  EXPECT_FALSE(backoff.retry_at);
}

TEST_F(WindowRedraw, AnOutdatedSurfaceIsConfiguredAgainAndDrawsInTheSameRedraw) {
  redraw_later();
  gpu::inject_acquire_status(gpu::AcquireStatus::Outdated, 1);
  redraw_later();
  EXPECT_EQ(draw.presented, 2u);
  EXPECT_EQ(draw.stats.counters.acquire_outdated, 1u);
}

TEST_F(WindowRedraw, ABackOffHoldsTheRedrawUnlessTheFirstFrameIsAwaited) {
  redraw_later();
  redraw_later();
  ASSERT_EQ(first_frame.phase, FirstFramePhase::Done);
  gpu::inject_acquire_status(gpu::AcquireStatus::Timeout, 1);
  redraw_later();
  ASSERT_TRUE(backoff.retry_at);
  const uint64_t presented = draw.presented;
  window_redraw(host, now + 5ms);
  EXPECT_EQ(draw.presented, presented);
  first_frame.phase = FirstFramePhase::Waiting;
  window_redraw(host, now + 6ms);
  EXPECT_EQ(draw.presented, presented + 1);
}

TEST_F(WindowRedraw, ALostDeviceIsReplacedAndTheCountRestartsAtThePresent) {
  redraw_later();
  ASSERT_TRUE(draw.gpu);
  const gpu::Device before = draw.gpu->ctx.device;
  draw.gpu->ctx.device_lost->store(true);
  redraw_later();
  EXPECT_EQ(draw.presented, 2u);
  EXPECT_NE(draw.gpu->ctx.device, before);
  EXPECT_EQ(draw.surface_replacements, 0);
  EXPECT_TRUE(given_up.empty());
}

TEST_F(WindowRedraw, ReplacementsThatNeverPresentEndAfterTheThird) {
  // Every acquire loses the device: each redraw replaces the surface and presents nothing.
  for (int i = 0; i < 3; ++i) {
    gpu::inject_fault(gpu::FaultSite::AcquireImage, VK_ERROR_DEVICE_LOST);
    redraw_later();
    EXPECT_EQ(draw.surface_replacements, i + 1);
    EXPECT_EQ(draw.presented, 0u);
  }
  ASSERT_TRUE(given_up.empty());
  ::testing::internal::CaptureStderr();
  redraw_later();
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(given_up.size(), 1u);
  EXPECT_EQ(given_up[0], "the window's GPU surface was replaced 3 times without a frame reaching the screen");
  EXPECT_FALSE(draw.gpu);
}

TEST_F(WindowRedraw, FailedReplacementsRetryAfter100And200MsThenGiveUp) {
  ::testing::internal::CaptureStderr();
  for (int i = 1; i <= 3; ++i) {
    gpu::inject_fault(gpu::FaultSite::CreateDevice, VK_ERROR_INITIALIZATION_FAILED);
    redraw_later();
    if (i < 3) {
      ASSERT_TRUE(backoff.retry_at);
      EXPECT_EQ(*backoff.retry_at - now, std::chrono::milliseconds(100 * i));
    }
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string retry = "zarn: could not replace the window's GPU surface, trying again: ";
  size_t first = err.find(retry), second = err.find(retry, first + 1);
  EXPECT_NE(first, std::string::npos) << err;
  EXPECT_NE(second, std::string::npos) << err;
  EXPECT_EQ(err.find(retry, second + 1), std::string::npos) << err;
  ASSERT_EQ(given_up.size(), 1u);
  EXPECT_EQ(given_up[0].rfind("the window's GPU surface could not be replaced: ", 0), 0u) << given_up[0];
  EXPECT_EQ(draw.presented, 0u);
}

TEST_F(WindowRedraw, APacingOnlyRedrawOfAnUnchangedFrameAcquiresNothing) {
  redraw_later();
  redraw_later();
  ASSERT_TRUE(draw.snapshot);
  const uint64_t presented = draw.presented;
  // Any acquire would take this answer and count it.
  gpu::inject_acquire_status(gpu::AcquireStatus::Timeout, 1);
  draw.pacing_redraw = true;
  redraw_later();
  EXPECT_EQ(draw.presented, presented);
  EXPECT_EQ(draw.stats.counters.acquire_timeout, 0u);
  EXPECT_FALSE(draw.pacing_redraw);
  gpu::clear_acquire_statuses();
  // With the pointer over the window the same redraw draws.
  rt.input.pointer.pointer_position = Point{10, 10};
  draw.pacing_redraw = true;
  redraw_later();
  EXPECT_EQ(draw.presented, presented + 1);
  // And a redraw anything else asked for always draws.
  rt.input.pointer.pointer_position.reset();
  redraw_later();
  EXPECT_EQ(draw.presented, presented + 2);
}

// A redraw that neither the pacing nor anything that happened to the window asked for counts as
// unpaced: enough of those a second are the spin the statistics warn of.
TEST_F(WindowRedraw, ARedrawNothingCausedCountsAsUnpaced) {
  struct Case {
    const char* what;
    uint8_t activity;
    bool pacing;
    uint64_t unpaced;
  };
  for (const Case& c : {Case{"after an event", 1, false, 0}, Case{"paced", 0, true, 0}, Case{"uncaused", 0, false, 1}}) {
    const uint64_t before = draw.stats.counters.unpaced_redraws;
    draw.stats.activity = c.activity;
    draw.pacing_redraw = c.pacing;
    rt.rebuild_needed = true;  // a frame that draws
    redraw_later();
    EXPECT_EQ(draw.stats.counters.unpaced_redraws - before, c.unpaced) << c.what;
    EXPECT_EQ(draw.stats.activity, 0) << "a draw starts afresh";
  }
}

// A present back sooner than three quarters of a refresh did not wait for the display: the next
// frame is put off until then. One that took as long or longer paced itself.
TEST(WindowNextFrame, APresentThatDidNotWaitPutsTheNextFrameOffToTheDisplaysPace) {
  using namespace std::chrono_literals;
  const WindowInstant start{};
  struct Case {
    const char* what;
    std::chrono::microseconds presented_after;
    double hz;
    std::optional<std::chrono::microseconds> next_after;
  };
  const Case cases[] = {
      {"at once, 60 Hz", 1500us, 60, 12500us},
      {"at once, 144 Hz", 500us, 144, 5208us},
      {"no rate told", 1500us, 0, 12500us},
      {"a rate that is no number", 1500us, std::nan(""), 12500us},
      {"waited for the display", 16000us, 60, std::nullopt},
      {"just at the floor", 12500us, 60, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<WindowInstant> at =
        window_next_frame_at(start, start + c.presented_after, c.hz);
    ASSERT_EQ(at.has_value(), c.next_after.has_value()) << c.what;
    if (!at) continue;
    const double after_us = std::chrono::duration<double, std::micro>(*at - start).count();
    EXPECT_NEAR(after_us, double(c.next_after->count()), 1.0) << c.what;
  }
}

TEST_F(WindowRedraw, AHiddenWindowAdvancesTheRuntimeWithoutDrawing) {
  redraw_later();
  host.shown = false;
  const double before = rt.now;
  redraw_later();
  EXPECT_EQ(draw.presented, 1u);
  EXPECT_FALSE(draw.snapshot);
  EXPECT_GT(rt.now, before);
  EXPECT_TRUE(std::holds_alternative<redraw::Idle>(redraw));
}

// The host builds a window's tree in a turn of its own as it shows the window; the first draw
// paints that tree, and a window back from skipped frames builds again.
TEST_F(WindowRedraw, TheFirstDrawPaintsTheTreeBuiltForShowingWithoutBuildingAgain) {
  rt.rebuild_needed = true;
  (void)frame_turn(rt, 0, 0);
  const uint64_t built = rt.commit_count();
  ASSERT_EQ(built, 1u);
  redraw_later();
  EXPECT_EQ(draw.presented, 1u);
  EXPECT_EQ(rt.commit_count(), built);
  host.shown = false;
  redraw_later();
  host.shown = true;
  redraw_later();
  EXPECT_EQ(draw.presented, 2u);
  EXPECT_EQ(rt.commit_count(), built + 1);
}

TEST_F(WindowRedraw, AChangedBlendingReconfiguresTheSurfaceAndStillDraws) {
  redraw_later();
  ASSERT_TRUE(draw.gpu);
  EXPECT_FALSE(gpu::format_is_srgb(surface_view_format(draw.gpu->surface.choice)));
  rt.painting.linear_blend = false;
  redraw_later();
  EXPECT_EQ(draw.presented, 2u);
  EXPECT_TRUE(gpu::format_is_srgb(draw.gpu->surface.choice.config.format));
  EXPECT_FALSE(draw.gpu->renderer->linear_blend);
  EXPECT_FALSE(draw.gpu->surface.srgb_blend);
}

// A surface that offers only sRGB formats, with colours blended as stored: its images are drawn
// through their linear twin view, with nothing the GPU refuses.
TEST_F(WindowRedraw, ASurfaceOfferingOnlySrgbIsDrawnThroughItsLinearTwinView) {
  rt.painting.linear_blend = true;
  redraw_later();
  ASSERT_TRUE(draw.gpu);
  WindowGpu& g = *draw.gpu;
  if (!gpu::surface_view_formats_supported(g.ctx.device)) GTEST_SKIP() << "the device can't view swapchain images in another format";
  gpu::SurfaceCapabilities only_srgb;
  only_srgb.formats = {TextureFormat::Bgra8UnormSrgb};
  only_srgb.alpha_modes = {g.surface.choice.config.alpha_mode};
  std::optional<SurfaceChoice> choice =
      surface_choice_from(only_srgb, g.surface.choice.config.width, g.surface.choice.config.height, true);
  ASSERT_TRUE(choice);
  ASSERT_EQ(choice->config.view_formats, std::vector<TextureFormat>{TextureFormat::Bgra8Unorm});
  g.surface.choice = *choice;
  ASSERT_TRUE(gpu::surface_configure(g.surface.surface, g.ctx.device, g.surface.choice.config));
  render::renderer_set_format(*g.renderer, g.ctx, surface_view_format(g.surface.choice));
  gpu::push_error_scope(g.ctx.device, gpu::ErrorType::Validation);
  redraw_later();
  std::optional<gpu::GpuError> refused = gpu::pop_error_scope(g.ctx.device);
  EXPECT_FALSE(refused) << refused->message;
  EXPECT_EQ(draw.presented, 2u);
  // Without the device's support the choice keeps only the surface's own format.
  SurfaceChoice unsupported = *choice;
  surface_choice_fit_device(unsupported, gpu::Device{});
  EXPECT_TRUE(unsupported.view_formats.empty());
  EXPECT_TRUE(unsupported.config.view_formats.empty());
}

TEST_F(WindowRedraw, TheSurfaceAndTheViewportFollowTheWindowsSize) {
  redraw_later();
  SDL_SetWindowSize(window.window, 240, 130);
  // The X server answers in its own time; a loaded machine gets a generous while.
  for (int i = 0; i < 500 && native_window_inner_size(window).width != 240; ++i) {
    SDL_PumpEvents();
    SDL_Delay(10);
  }
  if (native_window_inner_size(window).width != 240) GTEST_SKIP() << "the X server kept the window's size";
  redraw_later();
  EXPECT_EQ(draw.gpu->surface.choice.config.width, 240u);
  EXPECT_EQ(draw.gpu->surface.choice.config.height, native_window_inner_size(window).height);
  EXPECT_EQ(rt.request.viewport_w, 240.0f);
  EXPECT_EQ(draw.presented, 2u);
}

TEST_F(WindowRedraw, AWindowWithWorkLeftAsksForTheNextFrame) {
  redraw_later();
  redraw_later();
  ASSERT_TRUE(draw.snapshot);
  EXPECT_TRUE(window_frame_idle(rt, false));
  EXPECT_FALSE(window_frame_idle(rt, true));
  rt.live_latch.mode = 2;
  EXPECT_FALSE(window_frame_idle(rt, false));
  rt.live_latch.mode = 3;
  EXPECT_TRUE(window_frame_idle(rt, false));
  rt.live_latch.present = true;
  EXPECT_FALSE(window_frame_idle(rt, false));
  rt.live_latch.present = false;
  // A live value on its way keeps the window drawing: it asks for the next redraw itself, at once,
  // or at the display's pace when its present did not wait for the display.
  auto live = std::make_shared<LiveValue>();
  live_set(*live, {1, 0, 0, 0});
  bind_live(live);
  redraw_later();
  live_interpolate(*live, {1, 0, 0, 0}, {0.5f, 0, 0, 0}, 5.0);
  redraw_later();
  EXPECT_FALSE(draw.snapshot);
  const bool asked = std::holds_alternative<redraw::Deferred>(redraw) ||
                     std::holds_alternative<redraw::Pending>(redraw);
  EXPECT_NE(asked, draw.next_frame_at.has_value());
  EXPECT_EQ(draw.stats.pacing.mode, kPacingVsync);
}

TEST_F(WindowRedraw, MotionStartedInAFrameStartsWhenTheFrameIsOnTheScreen) {
  struct Case {
    const char* what;
    std::chrono::milliseconds built_before_present;  // how long before now the frame began
    double shift;                                     // seconds the track starts later
  };
  const std::vector<Case> cases = {
      {"a frame that took 0.4 s shifts by at most 0.25 s", 400ms, 0.25},
      {"a frame whose start lies ahead shifts nothing", -400ms, 0.0},
  };
  for (const Case& c : cases) {
    motion::MotionStore& store = rt.commit.scene.store;
    const uint32_t t = motion::store_ensure_track(store, motion::NodeId{77}, motion::PropId::Opacity,
                                                  motion::ValueKind::Level, std::array<float, 1>{0});
    motion::AnimateRequest r;
    r.transition = motion::Transition::spring(motion::spring_new(0.3f, 0));
    motion::store_animate_lanes(store, t, std::array<float, 1>{1}, r);
    const double start = store.segments[store.first_lane[t]].start;
    now = std::chrono::steady_clock::now() - c.built_before_present;
    window_redraw(host, now);
    ASSERT_GT(draw.presented, 0u) << c.what;
    EXPECT_NEAR(store.segments[store.first_lane[t]].start - start, c.shift, 1e-9) << c.what;
    motion::store_put_lanes(store, t, std::array<float, 1>{1});
  }
}

}  // namespace
}  // namespace zarn::window_redraw_test
