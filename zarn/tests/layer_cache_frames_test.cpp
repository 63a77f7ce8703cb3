// Cache layers, surfaces and effect slots through a runtime built like the app's: the view's
// frames are turned, painted and drawn by the GPU renderer as the headless runs draw them.
// An unchanged cache layer is rendered once and composited from then on, also while its
// parent moves or fades; its picture is the one a full render gives. A failed video shows its
// placeholder and a native surface its picture, timed on the GPU when it listens for its
// reports; the CPU painter refuses both, and effect slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/el/surface_builders.h"
#include "zarn/src/gpu/vk_loader.h"
#include "zarn/src/native_surface/surface.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/surfaces.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/tooling/cpu_frame.h"
#include "zarn/src/tooling/tree/tree_json.h"
#include "zarn/src/video/player.h"
#include "zarn/tests/gpu_test_device.h"
#include "zarn/tests/png_write.h"

namespace zarn::layer_cache_frames_test {
namespace {

constexpr uint32_t kW = 160, kH = 100;

struct Card {
  float left = 10;
  float opacity = 1;
  std::string inner = "#2060c0";
  bool cached = true;
  std::shared_ptr<NativeSurface> video, surface;
  bool effect = false;
  bool material = false;
  float blur = 0;      // the card's layer blur
  float backdrop = 0;  // a pane over the card blurs what lies behind it
};

nlohmann::json box(float left, float top, float w, float h, const std::string& colour) {
  return {{"style",
           {{"position", "absolute"},
            {"left", std::to_string(left) + "px"},
            {"top", std::to_string(top) + "px"},
            {"width", std::to_string(w) + "px"},
            {"height", std::to_string(h) + "px"},
            {"border-radius", "4px"},
            {"background-color", colour}}}};
}

// A panel at (left, 10) holding a rounded card with a shadow and three boxes: the card is the
// cache layer.
El card_view(Card& c, Cx&) {
  nlohmann::json card = box(5, 5, 90, 60, "#f4f4f4");
  card["style"]["box-shadow"] = "0px 2px 6px rgba(0, 0, 0, 0.4)";
  card["style"]["border-radius"] = "8px";
  card["children"] = {box(6, 6, 30, 20, c.inner), box(42, 6, 40, 20, "#d02020"), box(6, 32, 76, 20, "#20a040")};
  if (c.backdrop > 0) card["children"].push_back(box(30, 20, 24, 28, "rgba(255, 255, 255, 0.1)"));
  nlohmann::json panel = box(c.left, 10, 100, 75, "#404048");
  panel["style"]["opacity"] = c.opacity;
  panel["children"] = {card};
  nlohmann::json root = {{"style", {{"width", "160px"}, {"height", "100px"}, {"background-color", "#1c1c1e"}}},
                         {"children", {panel}}};
  if (c.video) root["children"].push_back(box(110, 10, 40, 30, "#000000"));
  if (c.surface) root["children"].push_back(box(110, 50, 40, 40, "#000000"));
  Result<TreeDocument> d = tree_document_from_json(root, kW, kH);
  EXPECT_TRUE(d.ok()) << (d.ok() ? "" : d.error());
  if (!d.ok()) return El{};
  El r = std::move(d->root);
  El& cached = r.children[0].children[0];
  cached = el_cache_layer(std::move(cached), c.cached);
  if (c.effect) cached.children[0] = el_box_effect(std::move(cached.children[0]), BoxEffect{2, {1, 2, 3, 4}, 0});
  if (c.blur > 0) cached.visual.decoration.mut().motion.blur = c.blur;
  if (c.backdrop > 0) cached.children[3].visual.decoration.mut().backdrop_blur = c.backdrop;
  if (c.material) r.children[0] = el_material(std::move(r.children[0]), 0);
  size_t next = 1;
  if (c.video) {
    r.children[next] = el_surface(std::move(r.children[next]), c.video);
    ++next;
  }
  if (c.surface) r.children[next] = el_surface(std::move(r.children[next]), c.surface);
  return r;
}

AppSpec<Card> card_spec(Card start) {
  AppSpec<Card> spec;
  spec.title = "Card";
  spec.window_size = {float(kW), float(kH)};
  spec.initial_state = [start] { return start; };
  spec.view = card_view;
  return app_spec_build(std::move(spec));
}

struct CardRun {
  AppSpec<Card> spec;
  std::unique_ptr<ToolRuntime> t;
  explicit CardRun(Card start) : spec(card_spec(std::move(start))) {
    t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 1);
  }
  Card& state() { return *static_cast<Card*>(t->runtime->state.object); }
  void change(const std::function<void(Card&)>& f) {
    f(state());
    t->runtime->rebuild_needed = true;
  }
  std::vector<uint8_t> frame(gpu::GpuContext& ctx, double step = 1.0 / 60) {
    tool_frame_turn(*t, step);
    render::OffscreenTarget target = render::offscreen_target_new(ctx, kW, kH, gpu::TextureFormat::Rgba8Unorm);
    gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "frame");
    draw_offscreen(*t, ctx, enc, target.view, gpu::TextureFormat::Rgba8Unorm, kW, kH);
    render::gpu_submit_frame(*t->renderer, ctx, enc);
    Result<std::vector<uint8_t>> px = render::offscreen_read_pixels(ctx, target);
    EXPECT_TRUE(px.ok());
    gpu::device_poll(ctx.device, true);
    return px.ok() ? *px : std::vector<uint8_t>(size_t{kW} * kH * 4);
  }
  std::vector<uint8_t> settle(gpu::GpuContext& ctx, int frames = 90) {
    std::vector<uint8_t> last;
    for (int i = 0; i < frames; ++i) last = frame(ctx);
    return last;
  }
  const render::LayerState& layers() const { return t->renderer->layers; }
  const PaintBuildState& paint() const { return *t->runtime->painting.paint; }
};

int worst_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

const uint8_t* at(const std::vector<uint8_t>& px, uint32_t x, uint32_t y) { return px.data() + (size_t{y} * kW + x) * 4; }

void save(const std::vector<uint8_t>& px, const std::string& name) {
  EXPECT_TRUE(testing::write_png(std::string(TEST_BINARY_DIR) + "/" + name, px, kW, kH));
}

TEST(CacheLayerFrames, AnUnchangedLayerIsRenderedOnceAndCompositedAfterwards) {
  ZARN_NEED_GPU(ctx);
  CardRun cached(Card{});
  Card plain_start;
  plain_start.cached = false;
  CardRun plain(plain_start);

  // Whatever enters with the first frames settles; the still layer is then rendered once.
  const std::vector<uint8_t> first = cached.settle(*ctx, 30);
  EXPECT_EQ(cached.paint().cache_claims, 1u);
  EXPECT_EQ(cached.layers().cache_renders, 1u);
  const uint64_t reused = cached.layers().cache_reuses;
  std::vector<uint8_t> later = cached.settle(*ctx, 5);
  EXPECT_EQ(cached.layers().cache_renders, 1u) << "nothing changed: the kept target is composited";
  EXPECT_EQ(cached.layers().cache_reuses, reused + 5);
  EXPECT_EQ(worst_difference(first, later), 0);
  const std::vector<uint8_t> full = plain.settle(*ctx, 35);
  EXPECT_EQ(plain.layers().cache_renders, 0u);
  EXPECT_LE(worst_difference(later, full), 1) << "the composite is the picture a full render gives";
  save(later, "cache_layer_still.png");

  // The panel holding the card moves and fades: only the composite follows.
  for (CardRun* r : {&cached, &plain}) r->change([](Card& c) {
    c.left = 40;
    c.opacity = 0.6f;
  });
  // Positions enter the hash at 1/64 pixel from the layer's origin: a sub-pixel phase of the
  // glide may snap the contents apart and record one more picture, kept beside the first.
  const std::vector<uint8_t> moved = cached.settle(*ctx);
  const std::vector<uint8_t> moved_full = plain.settle(*ctx);
  const uint64_t renders = cached.layers().cache_renders;
  EXPECT_LE(renders, 3u) << "a move and a fade of the parent keep the layer";
  cached.settle(*ctx, 5);
  EXPECT_EQ(cached.layers().cache_renders, renders) << "at rest again, the kept picture is composited";
  EXPECT_LE(worst_difference(moved, moved_full), 1);
  EXPECT_GT(worst_difference(moved, later), 50) << "the card moved";
  save(moved, "cache_layer_moved.png");

  // Its content changes: rendered again, once.
  for (CardRun* r : {&cached, &plain}) r->change([](Card& c) { c.inner = "#e0a000"; });
  const std::vector<uint8_t> recoloured = cached.settle(*ctx, 60);
  EXPECT_EQ(cached.layers().cache_renders, renders + 1);
  EXPECT_LE(worst_difference(recoloured, plain.settle(*ctx, 60)), 1);
}

TEST(CacheLayerFrames, AVideoPlaceholderAndANativeSurfaceArePlacedInTheFrame) {
  ZARN_NEED_GPU(ctx);
  video_media_clock_set(0);
  Card c;
  c.video = std::make_shared<NativeSurface>();
  c.video->player = video_player_new(MediaKind::Video);
  c.surface = std::make_shared<NativeSurface>();
  // Red, green / blue, white, stretched over the 40 × 40 box.
  SurfaceFrame f;
  f.width = f.height = 2;
  f.plane0 = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};  // BGRA
  ASSERT_TRUE(native_surface_push(*c.surface, f, 7).ok());
  CardRun run(c);
  run.frame(*ctx);
  const std::vector<uint8_t> px = run.settle(*ctx, 3);
  save(px, "surfaces_placed.png");
  ASSERT_EQ(run.paint().stream.videos.size(), 2u);
  EXPECT_FALSE(run.paint().stream.videos[0].surface->player == nullptr);

  // The failed video shows its dark grey placeholder, fitted 32:18 into 40 × 30 and centred.
  for (auto [x, y] : {std::pair{130u, 25u}, std::pair{112u, 20u}}) {
    const uint8_t* p = at(px, x, y);
    EXPECT_EQ(p[0], 70) << x << "," << y;
    EXPECT_EQ(p[1], 70);
    EXPECT_EQ(p[2], 70);
  }
  EXPECT_EQ(at(px, 130, 12)[0], 0) << "letter-boxed: the box's own black above the picture";
  {
    std::lock_guard g(c.video->lock);
    EXPECT_TRUE(c.video->current) << "the placeholder was pushed to the video's surface";
  }
  // The native surface's four texels, sampled where the bilinear filter reaches no neighbour
  // (texel centres fall on pixel 10 and 30 of the box; the edge clamps beyond them).
  const struct {
    uint32_t x, y;
    uint8_t r, g, b;
  } quarters[] = {{119, 59, 255, 0, 0}, {140, 59, 0, 255, 0}, {119, 80, 0, 0, 255}, {140, 80, 255, 255, 255}};
  for (const auto& q : quarters) {
    const uint8_t* p = at(px, q.x, q.y);
    EXPECT_NEAR(p[0], q.r, 1) << q.x << "," << q.y;
    EXPECT_NEAR(p[1], q.g, 1) << q.x << "," << q.y;
    EXPECT_NEAR(p[2], q.b, 1) << q.x << "," << q.y;
  }
  {
    std::lock_guard g(c.surface->lock);
    ASSERT_TRUE(c.surface->last_report);
    EXPECT_EQ(c.surface->last_report->frame_value, 7u);
    EXPECT_TRUE(c.surface->last_report->completed) << "the completion report follows the submission's";
  }
  EXPECT_EQ(run.t->renderer->surfaces->uploads, 2u) << "each picture goes up once, however many frames show it";

  cpu_boot::CpuPainter painter = cpu_boot::start_painting_pool(1);
  Result<FrameBytes> cpu = runtime_frame_cpu(*run.t->runtime, *run.t->text, tool_clear_colour(*run.t), kW, kH, painter);
  ASSERT_FALSE(cpu.ok());
  EXPECT_NE(cpu.error().find("NativeSurface"), std::string::npos) << cpu.error();
}

// A surface that listens for its reports has the frame pass timed: each completed report
// carries the pass's begin and end on the GPU's clock, the pool's eight slots come back as the
// read-backs finish, and the frame looks as it does untimed. One that does not listen gets none.
TEST(CacheLayerFrames, ASurfaceThatListensHearsHowLongTheGpuDrewEachFrame) {
  ZARN_NEED_GPU(ctx);
  if (!(gpu::device_features(ctx->device) & gpu::kFeatureTimestampQuery)) GTEST_SKIP() << "no timestamp queries";
  struct Heard {
    std::mutex lock;
    std::vector<FrameReport> reports;
  };
  auto run_with = [&](bool listens, std::shared_ptr<Heard> heard) {
    Card c;
    c.surface = std::make_shared<NativeSurface>();
    SurfaceFrame f;
    f.width = f.height = 2;
    f.plane0 = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};  // BGRA
    EXPECT_TRUE(native_surface_push(*c.surface, f, 7).ok());
    if (listens)
      c.surface->listener = std::make_shared<const std::function<void(const FrameReport&)>>([heard](const FrameReport& r) {
        std::lock_guard g(heard->lock);
        heard->reports.push_back(r);
      });
    CardRun run(c);
    std::vector<uint8_t> px = run.settle(*ctx, 20);
    gpu::device_poll(ctx->device, true);
    gpu::device_poll(ctx->device, true);
    std::lock_guard g(c.surface->lock);
    EXPECT_TRUE(c.surface->last_report);
    if (!listens && c.surface->last_report) {
      EXPECT_FALSE(c.surface->last_report->gpu_begin) << "nobody listens";
    }
    return px;
  };
  auto heard = std::make_shared<Heard>();
  const std::vector<uint8_t> timed = run_with(true, heard);
  const std::vector<uint8_t> untimed = run_with(false, nullptr);
  EXPECT_EQ(worst_difference(timed, untimed), 0) << "the timed pass draws the same frame";
  std::lock_guard g(heard->lock);
  size_t with_times = 0;
  for (const FrameReport& r : heard->reports) {
    if (!r.completed) {
      EXPECT_FALSE(r.gpu_begin) << "the submission's report comes before the GPU has drawn";
      continue;
    }
    if (!r.gpu_begin) continue;
    ++with_times;
    ASSERT_TRUE(r.gpu_end);
    EXPECT_GT(*r.gpu_begin, 0.0);
    EXPECT_GE(*r.gpu_end, *r.gpu_begin);
  }
  EXPECT_GT(with_times, 8u) << "the slots of frames read back go back to the pool";
}

// An effect slot and a material region: neither covers pixels here (no desktop draws the
// material, so the panel keeps its fill).
TEST(CacheLayerFrames, EffectSlotsCoverNothingOnTheGpuAndTheCpuRefusesThem) {
  ZARN_NEED_GPU(ctx);
  Card with;
  with.effect = true;
  with.material = true;
  with.cached = false;
  Card without = with;
  without.effect = false;
  without.material = false;
  CardRun a(with), b(without);
  const std::vector<uint8_t> pa = a.settle(*ctx, 3), pb = b.settle(*ctx, 3);
  const auto& s = a.paint().stream.instances;
  const auto slot = std::find_if(s.begin(), s.end(), [](const Instance& i) { return instance_kind(i) == InstanceKind::EffectSlot; });
  ASSERT_NE(slot, s.end());
  EXPECT_EQ(slot->params.z, 2.0f) << "the strength in device pixels";
  EXPECT_EQ(slot->uv, (Vec4{1, 2, 3, 4}));
  EXPECT_EQ(worst_difference(pa, pb), 0);
  ASSERT_EQ(a.paint().materials.size(), 1u);
  EXPECT_EQ(a.paint().materials[0].rect, (Vec4{10, 10, 100, 75}));
  EXPECT_EQ(a.paint().materials[0].radius, 4.0f);
  cpu_boot::CpuPainter painter = cpu_boot::start_painting_pool(1);
  Result<FrameBytes> cpu = runtime_frame_cpu(*a.t->runtime, *a.t->text, tool_clear_colour(*a.t), kW, kH, painter);
  ASSERT_FALSE(cpu.ok());
  EXPECT_NE(cpu.error().find("Effect"), std::string::npos) << cpu.error();
  Result<FrameBytes> plain = runtime_frame_cpu(*b.t->runtime, *b.t->text, tool_clear_colour(*b.t), kW, kH, painter);
  EXPECT_TRUE(plain.ok());
}

}  // namespace
}  // namespace zarn::layer_cache_frames_test

namespace zarn::layer_cache_frames_test {
namespace {

// An uncached card under a panel of this opacity, with a pane blurring what lies behind it.
Card plain_card(float opacity = 1, float backdrop = 0) {
  Card c;
  c.opacity = opacity;
  c.cached = false;
  c.backdrop = backdrop;
  return c;
}

// The GPU refuses the first pipeline of a set: one line says what the frames lose, the set is
// not asked for again, and its layers draw as if the feature were not there.
TEST(CacheLayerFrames, ARefusedPipelineSetIsToldOnceAndItsLayersDrawWithout) {
  ZARN_NEED_GPU(ctx);
  struct Case {
    const char* name;
    Card start;
    std::function<void(Card&)> change;
    render::LayerPipelineSet set;
    const char* line;
  } cases[] = {
      {"group opacity", plain_card(), [](Card& c) { c.opacity = 0.6f; },
       render::LayerPipelineSet::Isolated,
       "zarn: a pipeline the GPU refused (isolated layers draw straight into their parent, without their opacity, "
       "blur, clip or turn); vkCreateGraphicsPipelines failed: "},
      {"layer blur", plain_card(0.6f), [](Card& c) { c.blur = 3; },
       render::LayerPipelineSet::Gaussian,
       "zarn: a pipeline the GPU refused (layers draw unblurred); vkCreateGraphicsPipelines failed: "},
  };
  for (const Case& c : cases) {
    CardRun refused(c.start), plain(c.start);
    refused.settle(*ctx, 30);
    refused.change(c.change);
    gpu::inject_fault(gpu::FaultSite::CreatePipeline, VK_ERROR_UNKNOWN);
    ::testing::internal::CaptureStderr();
    refused.frame(*ctx);
    const std::string first = ::testing::internal::GetCapturedStderr();
    gpu::clear_faults();
    EXPECT_EQ(first, std::string(c.line) + gpu::vk_result_name(VK_ERROR_UNKNOWN) + "\n") << c.name;
    EXPECT_EQ(refused.layers().pipeline_sets[size_t(c.set)], render::PipelineSetState::Failed) << c.name;
    ::testing::internal::CaptureStderr();
    const std::vector<uint8_t> without = refused.settle(*ctx);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("refused"), std::string::npos) << c.name;
    // The frames look as they would without the change.
    EXPECT_LE(worst_difference(without, plain.settle(*ctx, 120)), 1) << c.name;
  }
}

// A pane inside an isolated group blurs what the group drew behind it, placed as the same pane
// blurs it outside any group (its blur reaches no further than the panel, so both read the same).
TEST(CacheLayerFrames, ABackdropBlurInsideALayerBlursWhatTheLayerDrewBehindIt) {
  ZARN_NEED_GPU(ctx);
  CardRun grouped(plain_card(0.999f, 3));
  CardRun open(plain_card(1, 3));
  CardRun sharp(plain_card());
  const std::vector<uint8_t> inside = grouped.settle(*ctx, 30);
  bool rendered = false;
  for (const render::ScopePlan& plan : grouped.layers().plans) rendered = rendered || plan.mode == render::PlanMode::Render;
  EXPECT_TRUE(rendered) << "the panel is drawn through a target of its own";
  const std::vector<uint8_t> outside = open.settle(*ctx, 30);
  EXPECT_LE(worst_difference(inside, outside), 3);
  // The pane lies across the edges of the red and green boxes: blurred, they are soft.
  EXPECT_GT(worst_difference(outside, sharp.settle(*ctx, 30)), 40);
  save(inside, "backdrop_in_layer.png");
  save(outside, "backdrop_outside.png");
}

}  // namespace
}  // namespace zarn::layer_cache_frames_test
