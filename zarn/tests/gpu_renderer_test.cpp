#include <gtest/gtest.h>

#include <cmath>

#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/layers.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/pipeline_warm.h"
#include "zarn/src/render/renderer.h"
#include "zarn/src/text/atlas.h"
#include "zarn/src/text/glyph_state.h"
#include "zarn/tests/gpu_frame.h"
#include "zarn/tests/gpu_test_device.h"
#include "zarn/tests/png_write.h"

namespace zarn::render::gpu_renderer_test {
namespace {

using gpu::TextureFormat;

TEST(GpuRenderer, PipelineReuseWhenTheFormatReturns) {
  ZARN_NEED_GPU(ctx);
  Renderer r = renderer_new(*ctx, TextureFormat::Rgba8UnormSrgb);
  EXPECT_FALSE(r.linear_blend);
  EXPECT_EQ(r.pipelines_created, 1u);
  const gpu::RenderPipeline a = r.pipeline;
  EXPECT_TRUE(render_pipeline_valid(a));

  renderer_set_format(r, *ctx, TextureFormat::Rgba8UnormSrgb);  // the current one: nothing changes
  EXPECT_EQ(r.pipeline, a);
  EXPECT_TRUE(r.pipeline_cache.empty());
  EXPECT_FALSE(r.linear_blend);

  renderer_set_format(r, *ctx, TextureFormat::Bgra8Unorm);
  EXPECT_TRUE(r.linear_blend);
  const gpu::RenderPipeline b = r.pipeline;
  r.linear_blend = false;  // the owner's own choice survives until the next switch
  renderer_set_format(r, *ctx, TextureFormat::Rgba8UnormSrgb);
  EXPECT_EQ(r.pipeline, a);
  ASSERT_EQ(r.pipeline_cache.size(), 1u);
  EXPECT_EQ(r.pipeline_cache[0].first, TextureFormat::Bgra8Unorm);
  EXPECT_EQ(r.pipeline_cache[0].second, b);
  EXPECT_EQ(r.pipelines_created, 2u);
  EXPECT_FALSE(r.linear_blend);
  EXPECT_EQ(&uber_pipeline_for(r, TextureFormat::Bgra8Unorm), &r.pipeline_cache[0].second);

  // Layers composite through the uber pipeline of their parent's format: adding the current
  // format makes nothing, a new one makes its uber pipeline once.
  r.has_layer_targets = true;
  renderer_add_format(r, *ctx, TextureFormat::Rgba8UnormSrgb);
  EXPECT_EQ(r.pipelines_created, 2u);
  EXPECT_EQ(r.pipeline_cache.size(), 1u);
  EXPECT_EQ(&composite_pipeline_for(r, TextureFormat::Rgba8UnormSrgb), &r.pipeline);
  renderer_add_format(r, *ctx, TextureFormat::Rgba16Float);
  EXPECT_EQ(r.pipeline_cache.size(), 2u);
  EXPECT_EQ(r.pipelines_created, 3u);
  EXPECT_EQ(&composite_pipeline_for(r, TextureFormat::Rgba16Float), &uber_pipeline_for(r, TextureFormat::Rgba16Float));
}

// The layers' pipeline made ahead is the one a layer then draws with; one made from a module
// the renderer has since replaced is not taken.
TEST(GpuRenderer, ALayerPipelineMadeAheadIsTakenOnceItsModuleIsCurrent) {
  ZARN_NEED_GPU(ctx);
  Renderer r = renderer_new(*ctx, TextureFormat::Rgba8UnormSrgb);
  renderer_warm_layer_pipelines(r, *ctx);
  renderer_warm_layer_pipelines(r, *ctx);  // one worker per format
  ASSERT_EQ(r.warm.size(), 1u);
  renderer_add_format(r, *ctx, kLayerFormat);
  EXPECT_TRUE(r.warm.empty());
  ASSERT_EQ(r.pipeline_cache.size(), 1u);
  EXPECT_TRUE(render_pipeline_valid(uber_pipeline_for(r, kLayerFormat)));
  EXPECT_EQ(r.pipelines_created, 2u);
  renderer_warm_layer_pipelines(r, *ctx);  // it exists: nothing to make
  EXPECT_TRUE(r.warm.empty());

  Renderer s = renderer_new(*ctx, TextureFormat::Rgba8UnormSrgb);
  renderer_warm_layer_pipelines(s, *ctx);
  s.pipeline_layout = gpu::create_pipeline_layout(ctx->device, gpu::PipelineLayoutDescriptor{"", {s.bind_group_layout}});
  EXPECT_FALSE(take_warm_pipeline(s, kLayerFormat));
  EXPECT_TRUE(s.warm.empty());
}

// A window's renderer has its pipelines made on workers while start-up goes on: it draws what
// one made at once draws, takes the layers' pipeline made beside it, and a format switch before
// its first draw waits for the pipeline it replaces.
TEST(GpuRenderer, ARendererWhosePipelinesAreMadeAheadDrawsTheSame) {
  ZARN_NEED_GPU(ctx);
  const std::vector<Instance> stream = {
      testing::record(InstanceKind::Box, {0, 0, 64, 48}, {1, 1, 1, 1}),
      testing::record(InstanceKind::Box, {8, 6, 30, 20}, {0.1f, 0.3f, 0.9f, 1}),
  };
  auto draw = [&](Renderer& r) {
    r.linear_blend = false;
    OffscreenTarget target = offscreen_target_new(*ctx, 64, 48, TextureFormat::Rgba8Unorm);
    GlyphState glyphs;
    renderer_prepare(r, *ctx, glyphs, stream, 64, 48);
    gpu::CommandEncoder enc = gpu::create_command_encoder(ctx->device, "frame");
    const float clear[4] = {0, 0, 0, 0};
    render_frame_clear(r, enc, target.view, clear);
    gpu_submit_frame(r, *ctx, enc);
    Result<std::vector<uint8_t>> px = offscreen_read_pixels(*ctx, target);
    EXPECT_TRUE(px.ok());
    return px.ok() ? *px : std::vector<uint8_t>{};
  };
  Renderer now = renderer_new(*ctx, TextureFormat::Rgba8Unorm);
  Renderer ahead = renderer_new_ahead(*ctx, TextureFormat::Rgba8Unorm);
  ASSERT_EQ(ahead.warm.size(), 1u);
  EXPECT_EQ(ahead.warm[0].format, kLayerFormat);
  const std::vector<uint8_t> want = draw(now);
  EXPECT_EQ(draw(ahead), want);
  EXPECT_TRUE(render_pipeline_valid(ahead.pipeline));
  renderer_add_format(ahead, *ctx, kLayerFormat);
  EXPECT_TRUE(ahead.warm.empty());
  EXPECT_TRUE(render_pipeline_valid(uber_pipeline_for(ahead, kLayerFormat)));
  EXPECT_EQ(ahead.pipelines_created, 2u);

  Renderer switched = renderer_new_ahead(*ctx, TextureFormat::Bgra8Unorm);
  renderer_set_format(switched, *ctx, TextureFormat::Rgba8Unorm);
  ASSERT_EQ(switched.pipeline_cache.size(), 1u);
  EXPECT_TRUE(render_pipeline_valid(switched.pipeline_cache[0].second));
  EXPECT_EQ(draw(switched), want);
}

// The first page's texture holds the rows its shelves reach: glyph masks far down the page draw
// as those near its top, once the texture has grown to hold them, and the CPU copy's rows all
// go up again into the taller texture.
TEST(GpuRenderer, GlyphsDrawFromRowsPastTheFirstPagesFirstTexture) {
  ZARN_NEED_GPU(ctx);
  const uint32_t kW = 40, kH = 20, far_row = kGlyphFirstPageRows * 3 + 5;
  GlyphState glyphs;
  AtlasPage& page = glyphs.atlas.page0;
  page.pixels.assign(size_t{far_row + 12} * kAtlasPageSide, 0);
  auto mask = [&](uint32_t x0, uint32_t y0, uint8_t level) {
    for (uint32_t y = y0; y < y0 + 8; ++y)
      for (uint32_t x = x0; x < x0 + 8; ++x) page.pixels[size_t{y} * kAtlasPageSide + x] = level;
  };
  mask(2, 2, 255);
  mask(2, far_row, 128);
  page.dirty_rows = RowRange{0, 10};
  auto glyph = [](float x, float u, float v) {
    Instance i = testing::record(InstanceKind::Glyph, {x, 4, 8, 8}, {1, 1, 1, 1});
    i.uv = {u, v, 0, 0};
    return i;
  };
  const std::vector<Instance> stream = {glyph(4, 2, 2), glyph(24, 2, float(far_row))};
  Renderer r = renderer_new(*ctx, TextureFormat::Rgba8Unorm);
  r.linear_blend = false;
  EXPECT_EQ(gpu::texture_descriptor(r.glyph_atlas).height, kGlyphFirstPageRows);
  auto draw = [&] {
    OffscreenTarget target = offscreen_target_new(*ctx, kW, kH, TextureFormat::Rgba8Unorm);
    const float clear[4] = {0, 0, 0, 0};
    return testing::draw_into(r, *ctx, glyphs, stream, target, clear);
  };
  auto alpha = [&](const std::vector<uint8_t>& px, uint32_t x, uint32_t y) { return int(px[(size_t{y} * kW + x) * 4 + 3]); };
  const std::vector<uint8_t> before = draw();
  EXPECT_EQ(alpha(before, 7, 7), 255);
  EXPECT_EQ(alpha(before, 27, 7), 0);  // its rows are not up yet
  page.dirty_rows = RowRange{far_row, far_row + 8};
  const std::vector<uint8_t> after = draw();
  EXPECT_EQ(gpu::texture_descriptor(r.glyph_atlas).height, kGlyphFirstPageRows * 4);
  EXPECT_EQ(alpha(after, 7, 7), 255);  // the rows uploaded before moved with the page
  EXPECT_EQ(alpha(after, 27, 7), 128);
  EXPECT_EQ(alpha(after, 1, 7), 0);
}

TEST(GpuRendererDeath, DrawingAnUnaddedFormat) {
  ZARN_NEED_GPU(ctx);
  Renderer r = renderer_new(*ctx, TextureFormat::Rgba8Unorm);
  EXPECT_DEATH(uber_pipeline_for(r, TextureFormat::Bgra8Unorm), "Renderer::add_format first");
}

TEST(GpuRenderer, BuffersAndBackdrops) {
  ZARN_NEED_GPU(ctx);
  Renderer r = renderer_new(*ctx, TextureFormat::Rgba8Unorm);
  EXPECT_EQ(buffer_size(r.instances), 32768u);
  EXPECT_EQ(buffer_size(r.globals), r.projection_offset + 16);
  EXPECT_GE(r.projection_offset, 32u);
  struct Case {
    uint64_t capacity, n, grown;
  } cases[] = {{256, 256, 256}, {256, 257, 512}, {256, 1000, 1024}, {1024, 3, 1024}};
  for (const Case& c : cases) EXPECT_EQ(instance_capacity_for(c.capacity, c.n), c.grown) << c.n;
  grow_instance_buffer(r, *ctx, 257);
  EXPECT_EQ(r.instance_capacity, 512u);
  EXPECT_EQ(buffer_size(r.instances), 65536u);

  ensure_effect_backdrop(r, *ctx, TextureFormat::Rgba8Unorm, 0, 0);
  ASSERT_EQ(r.effect_backdrops.size(), 1u);
  EXPECT_EQ(r.effect_backdrops[0].width, 1u);
  const gpu::Texture t = r.effect_backdrops[0].texture;
  ensure_effect_backdrop(r, *ctx, TextureFormat::Rgba8Unorm, 1, 1);
  EXPECT_EQ(r.effect_backdrops[0].texture, t);
  ensure_effect_backdrop(r, *ctx, TextureFormat::Rgba8Unorm, 10, 4);
  ASSERT_EQ(r.effect_backdrops.size(), 1u);
  EXPECT_EQ(r.effect_backdrops[0].width, 10u);

  Instance x, y;
  x.rect = {1, 2, 3, 4};
  y = x;
  EXPECT_TRUE(instances_equal({&x, 1}, {&y, 1}));
  y.fade.w = 1;
  EXPECT_FALSE(instances_equal({&x, 1}, {&y, 1}));
  EXPECT_TRUE(instances_equal({&x, 1}, {}));
}

struct Vec2Like {
  float x, y;
};

Instance box(float x, float y, float w, float h, Vec4 radii, Vec4 fill, float border_width = 0, Vec4 border = {}) {
  Instance i;
  i.rect = {x, y, w, h};
  i.radii = radii;
  i.fill = fill;
  i.border = border;
  i.params = {border_width, 0.0f, 0.0f, 1.0f};
  i.clip = kUnboundedClip;
  return i;
}

Instance shadow(float x, float y, float w, float h, float radius, float blur, Vec4 color) {
  Instance i;
  i.rect = {x, y, w, h};
  i.radii = {radius, radius, radius, radius};
  i.fill = color;
  i.params = {0.0f, 1.0f, blur, 1.0f};
  i.clip = kUnboundedClip;
  return i;
}

using testing::Rendered;

Rendered render(gpu::GpuContext& ctx, const std::vector<Instance>& stream, uint32_t w, uint32_t h) {
  return testing::render_frame(ctx, stream, w, h);
}

TEST(GpuRenderer, BoxesBordersAndAShadow) {
  ZARN_NEED_GPU(ctx);
  const Vec4 white{1, 1, 1, 1}, blue{0.1f, 0.3f, 0.9f, 1}, red{0.9f, 0.1f, 0.1f, 1};
  std::vector<Instance> stream = {
      box(0, 0, 320, 200, {0, 0, 0, 0}, white),
      shadow(40, 50, 100, 70, 12, 8, {0, 0, 0, 0.5f}),
      box(30, 40, 100, 70, {12, 12, 12, 12}, white, 2, blue),
      box(170, 30, 120, 60, {0, 20, 0, 20}, {0.5f, 0.45f, 0.05f, 0.5f}),
      box(170, 110, 120, 60, {-16, -16, -16, -16}, red, 6, {0, 0, 0, 1}),
      box(10, 150, 8, 8, {0, 0, 0, 0}, blue),
  };
  Rendered img = render(*ctx, stream, 320, 200);
  const std::string path = std::string(TEST_BINARY_DIR) + "/gpu_instances.png";
  EXPECT_TRUE(zarn::testing::write_png(path, img.px, img.w, img.h));

  auto expect_px = [&](uint32_t x, uint32_t y, std::array<int, 4> want, int tol, const char* what) {
    const uint8_t* p = img.at(x, y);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], want[c], tol) << what << " channel " << c;
  };
  expect_px(5, 5, {255, 255, 255, 255}, 0, "background");
  expect_px(80, 75, {255, 255, 255, 255}, 0, "inside the bordered box");
  expect_px(80, 41, {26, 77, 230, 255}, 1, "its top border");
  expect_px(230, 60, {255, 242, 140, 255}, 1, "half-transparent box over white");
  expect_px(230, 140, {230, 26, 26, 255}, 1, "continuous-cornered box");
  expect_px(230, 112, {0, 0, 0, 255}, 1, "its border");
  // The square box covers exactly its pixels: a pixel-aligned edge has no ramp.
  expect_px(10, 150, {26, 77, 230, 255}, 1, "square box corner");
  expect_px(17, 157, {26, 77, 230, 255}, 1, "square box far corner");
  expect_px(18, 157, {255, 255, 255, 255}, 0, "just outside");
  expect_px(9, 150, {255, 255, 255, 255}, 0, "just outside left");
  // The shadow darkens below and right of the box and fades with distance.
  const int near = img.at(136, 115)[0], far = img.at(150, 128)[0];
  EXPECT_LT(near, 240);
  EXPECT_LT(near, far);
  EXPECT_EQ(img.at(170, 195)[0], 255);
  // A continuous corner leaves the very corner pixel clear.
  expect_px(171, 111, {255, 255, 255, 255}, 0, "outside the continuous corner");
}

TEST(GpuRenderer, ClipFadesAndRoundedClip) {
  ZARN_NEED_GPU(ctx);
  Instance a = box(0, 0, 64, 32, {0, 0, 0, 0}, {1, 0, 0, 1});
  a.clip = {8, 0, 40, 32};
  a.fade = {};
  Instance b = box(0, 32, 64, 32, {0, 0, 0, 0}, {0, 1, 0, 1});
  b.clip = {0, 32, 64, 64};
  b.fade.w = std::bit_cast<uint32_t>(16.0f);
  Rendered img = render(*ctx, {a, b}, 64, 64);
  EXPECT_EQ(img.at(7, 10)[3], 0);
  EXPECT_EQ(img.at(8, 10)[0], 255);
  EXPECT_EQ(img.at(39, 10)[0], 255);
  EXPECT_EQ(img.at(40, 10)[3], 0);
  EXPECT_EQ(img.at(0, 32)[3], 0);    // the rounded clip takes the corner
  EXPECT_EQ(img.at(32, 48)[1], 255);
}

// Two triangles sharing an unmarked edge cover each pixel on it exactly once: drawn at half
// strength over nothing, a pixel covered twice would read 191 and one left out 0.
TEST(GpuRenderer, SharedTriangleEdgesOwnEachPixelOnce) {
  ZARN_NEED_GPU(ctx);
  auto tri = [](Vec4 ab, Vec2Like c, uint32_t aa) {
    Instance i;
    i.rect = {0, 0, 32, 32};
    i.radii = ab;
    i.uv = {c.x, c.y, 0, 0};
    i.fill = {0.5f, 0.5f, 0.5f, 0.5f};
    i.params = {static_cast<float>(aa), 6.0f, 0.0f, 1.0f};
    i.clip = kUnboundedClip;
    return i;
  };
  // A square split along its diagonal, which runs through pixel centres: the ties.
  const Vec4 diag{2.5f, 2.5f, 29.5f, 29.5f};
  std::vector<Instance> stream = {tri(diag, {29.5f, 2.5f}, 0), tri(diag, {2.5f, 29.5f}, 0)};
  Rendered img = render(*ctx, stream, 32, 32);
  int covered = 0;
  for (uint32_t y = 3; y < 29; ++y)
    for (uint32_t x = 4; x < 28; ++x) {
      const float cx = x + 0.5f, cy = y + 0.5f;
      if (std::fabs(cx - cy) > 2.0f) continue;  // near the shared edge only
      const uint8_t a = img.at(x, y)[3];
      EXPECT_EQ(a, 128) << x << "," << y;
      ++covered;
    }
  EXPECT_GT(covered, 20);
}

}  // namespace
}  // namespace zarn::render::gpu_renderer_test
