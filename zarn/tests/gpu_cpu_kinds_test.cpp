// One frame with every instance kind, drawn by the GPU renderer (lavapipe under ./test) and by
// the CPU frame painter: on the kinds both draw the two agree to within one step of 8 bits, so
// a change to the shader's or the rasterizer's maths of any kind shows here, glyphs drawn from
// outlines and subpixel masks included, layer scopes and blurred backdrops (to two steps). Where
// the GPU renderer cannot compare is left out by its rectangles; the pixel tests below check
// the GPU alone for glyphs, images and the records that cover nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/pipeline.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/instance/instance_pack.h"
#include "zarn/src/render/cpu_boot/painter.h"
#include "zarn/src/render/image_upload.h"
#include "zarn/src/render/kind_pipelines.h"
#include "zarn/src/render/kind_set.h"
#include "zarn/src/render/kind_shaders.h"
#include "zarn/src/render/layers.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/pipeline_warm.h"
#include "zarn/tests/cpu_frames.h"
#include "zarn/tests/compiled_stages.h"
#include "zarn/tests/cpu_scene.h"
#include "zarn/tests/gpu_frame.h"
#include "zarn/tests/gpu_test_device.h"
#include "zarn/tests/png_write.h"

namespace zarn::render::gpu_cpu_kinds_test {
namespace {

using testing::record;
using testing::Rendered;

const Vec4 kBlue{0.12f, 0.32f, 0.88f, 1}, kInk{0.05f, 0.06f, 0.12f, 1};

Instance box(Vec4 rect, Vec4 radii, Vec4 fill, float ring = 0, Vec4 border = {}) {
  Instance b = record(InstanceKind::Box, rect, fill);
  b.radii = radii;
  b.border = border;
  b.params.x = ring;
  return b;
}

// A shadow under a bordered box and a layer scope, still open, that holds a red box: the kinds
// nearly every window's first frame draws.
std::vector<Instance> shadow_box_and_layer() {
  std::vector<Instance> s;
  Instance shadow = box({10, 10, 40, 28}, {6, 6, 6, 6}, {0, 0, 0, 0.4f});
  shadow.params.y = float(uint8_t(InstanceKind::Shadow));
  s.push_back(shadow);
  s.push_back(box({4, 4, 60, 40}, {8, 8, 8, 8}, kBlue, 2, kInk));
  Instance layer = record(InstanceKind::LayerBegin, {20, 14, 56, 40}, {0, 0, 0, 0.6f});
  layer.params.w = 0;
  s.push_back(layer);
  s.push_back(box({20, 14, 30, 30}, {}, {0.9f, 0.1f, 0.1f, 1}));
  return s;
}

Instance layer_end() {
  Instance end;
  end.params.y = float(uint8_t(InstanceKind::LayerEnd));
  return end;
}

// Writes `bytes` (rows of `row_bytes`) into the texture's top-left corner and waits.
void upload_texels(gpu::GpuContext& ctx, const gpu::Texture& texture, const std::vector<uint8_t>& bytes,
                   uint32_t row_bytes, uint32_t width, uint32_t height);

// The tolerance: one step of 8 bits, on at most 1 % of the pixels. Soft edges differ where the
// device's exp and erf round a last bit the other way, and pictures where its sRGB decoding
// and power differ in the last bits from the CPU's tables before the bilinear mix; nothing
// may differ by more.
void expect_agree(const Rendered& gpu, const cpu_boot::Image& cpu, const cpu_boot::test::TestFrame& frame) {
  const uint32_t kW = frame.width, kH = frame.height;
  int compared = 0, off_by_one = 0, differing = 0, loose_worst = 0;
  std::string first;
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      if (cpu_boot::test::gpu_leaves_out(frame, x, y)) continue;
      ++compared;
      const uint8_t* g = gpu.at(x, y);
      const uint8_t* c = cpu.rgba.data() + (size_t{y} * kW + x) * 4;
      int worst = 0;
      for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(int(g[k]) - int(c[k])));
      if (cpu_boot::test::gpu_loosely(frame, x, y)) {
        loose_worst = std::max(loose_worst, worst);
        continue;
      }
      if (worst == 0) continue;
      if (worst == 1) {
        ++off_by_one;
        continue;
      }
      if (differing++ < 8) {
        first += " (" + std::to_string(x) + "," + std::to_string(y) + ") gpu " + std::to_string(g[0]) + " " +
                 std::to_string(g[1]) + " " + std::to_string(g[2]) + " " + std::to_string(g[3]) + " cpu " +
                 std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + " " +
                 std::to_string(c[3]);
      }
    }
  }
  EXPECT_GT(compared, int(kW * kH * 8 / 10));
  EXPECT_EQ(differing, 0) << "pixels that differ by more than one step, the first:" << first;
  EXPECT_LE(off_by_one, compared / 100) << "pixels one step apart";
  EXPECT_LE(loose_worst, 2) << "blurred backdrops";
}

// The CPU painter's picture of a fixture frame.
cpu_boot::Image cpu_picture(cpu_boot::test::TestFrame& frame) {
  cpu_boot::CpuPainter painter = cpu_boot::start_painting_pool(1);
  std::vector<uint8_t> bgra(size_t{frame.width} * frame.height * 4);
  const cpu_boot::PaintOutcome painted = cpu_boot::cpu_paint_frame(
      painter, frame.frame(), {bgra.data(), bgra.size(), size_t{frame.width} * 4, frame.width, frame.height});
  EXPECT_TRUE(std::holds_alternative<cpu_boot::PaintReport>(painted));
  return cpu_boot::bgra_to_image(bgra, frame.width, frame.height);
}

// Turns a CPU device's renderer to draw every kind through one pipeline of the whole stage, as
// a GPU device's does: the pipeline its kinds' own were made from draws none of them.
void draw_through_one_pipeline(Renderer& r, const gpu::GpuContext& ctx) {
  r.split_kinds = false;
  r.pipeline = gpu::create_render_pipeline(ctx.device, uber_pipeline_descriptor(r, r.format));
}

// The fixture frame on the device over white, with its glyph texels, pictures and outline
// records, as subpixel text; `also` sets the renderer up further before the frame.
Rendered draw_every_kind(gpu::GpuContext& ctx, const cpu_boot::test::TestFrame& frame,
                         const std::function<void(Renderer&)>& also = {}) {
  const float white[4] = {1, 1, 1, 1};
  // The glyph texels of the fixture lie in the atlas page's top-left 64 × 16 texels.
  std::vector<uint8_t> corner(64 * 16);
  for (uint32_t y = 0; y < 16; ++y) std::memcpy(&corner[y * 64], &frame.atlas[y * 2048], 64);
  ImageAtlas images;
  images.pages = frame.images;
  // The fixture's outline records, and subpixel text: per-channel masks and outline glyphs.
  GlyphState glyphs;
  glyphs.atlas.outlines = frame.outlines;
  glyphs.mode = 8;
  return testing::render_frame(
      ctx, frame.stream, frame.width, frame.height,
      [&](Renderer& r) {
        if (also) also(r);
        r.linear_blend = true;  // as the CPU paints: pictures encoded back after decoding
        upload_texels(ctx, r.glyph_atlas, corner, 64, 64, 16);
        upload_image_atlas(r, ctx, images);
      },
      white, &glyphs);
}

TEST(GpuCpuKinds, OneFrameOfEveryKindAgreesOnTheSharedKinds) {
  ZARN_NEED_GPU(ctx);
  cpu_boot::test::TestFrame frame = cpu_boot::test::every_kind_frame();
  const uint32_t kW = frame.width, kH = frame.height;
  const Rendered gpu = draw_every_kind(*ctx, frame);
  // Without dual-source blending the device draws subpixel text in gray: those glyphs are left out.
  if (dual_source_blend_state() != 1) {
    for (const Instance& i : frame.stream) {
      const bool lcd_mask = i.radii.w == 0.0f && i.radii.x > 0.5f;
      const bool lcd_outline = i.radii.w > 0.0f && i.border.w == 2.0f;
      if (i.params.y == 2.0f && (lcd_mask || lcd_outline)) frame.gpu_left_out.push_back(i.rect);
    }
  }
  cpu_boot::CpuPainter painter = cpu_boot::start_painting_pool(1);
  std::vector<uint8_t> bgra(size_t{kW} * kH * 4);
  const cpu_boot::PaintOutcome painted =
      cpu_boot::cpu_paint_frame(painter, frame.frame(), {bgra.data(), bgra.size(), size_t{kW} * 4, kW, kH});
  ASSERT_TRUE(std::holds_alternative<cpu_boot::PaintReport>(painted));
  const cpu_boot::Image cpu = cpu_boot::bgra_to_image(bgra, kW, kH);

  const std::string dir = std::string(TEST_BINARY_DIR);
  EXPECT_TRUE(zarn::testing::write_png(dir + "/every_kind_gpu.png", gpu.px, kW, kH));
  EXPECT_TRUE(cpu_boot::write_png(dir + "/every_kind_cpu.png", cpu).ok());

  expect_agree(gpu, cpu, frame);
}

// A CPU device draws each run of one kind through a pipeline made for that kind: every kind,
// glyphs from outlines and subpixel masks, pictures and layer scopes, draws bit for bit as it
// does through the one pipeline of every kind.
TEST(GpuCpuKinds, PipelinesOfOneKindDrawEveryKindAsTheOnePipelineDoes) {
  ZARN_NEED_GPU(ctx);
  const cpu_boot::test::TestFrame frame = cpu_boot::test::every_kind_frame();
  auto draw = [&](bool split) {
    return draw_every_kind(*ctx, frame, [&](Renderer& r) {
      EXPECT_EQ(r.split_kinds, gpu::adapter_info(ctx->adapter).device_type == gpu::DeviceType::Cpu);
      if (!split) draw_through_one_pipeline(r, *ctx);
    });
  };
  const Rendered one = draw(false), each = draw(true);
  ASSERT_EQ(one.px.size(), each.px.size());
  size_t differing = 0;
  for (size_t i = 0; i < one.px.size(); ++i) differing += one.px[i] != each.px[i];
  EXPECT_EQ(differing, 0u);
}

// Group opacity through nesting: a half-opaque scope of two overlapping boxes inside a scope
// at 0.6 shows each overlap once and takes both opacities; a plus-lighter scope inside a
// translucent one adds before it fades; a scope's bounded clip cuts its contents; a hidden
// scope and an empty one draw nothing. The GPU's targets and the CPU's layer buffers agree.
TEST(GpuCpuKinds, NestedScopesAgree) {
  ZARN_NEED_GPU(ctx);
  cpu_boot::test::TestFrame frame;
  frame.width = 96;
  frame.height = 64;
  frame.atlas.assign(size_t{2048} * cpu_boot::test::kAtlasRows, 0);
  auto& s = frame.stream;
  auto begin = [&](Vec4 rect, float opacity) {
    Instance b = record(InstanceKind::LayerBegin, rect, {0, 0, 0, opacity});
    b.params.w = 0;
    s.push_back(b);
    return s.size() - 1;
  };
  auto end = [&] {
    Instance e;
    e.params.y = 9;
    s.push_back(e);
  };
  const Vec4 red{0.9f, 0.1f, 0.1f, 1}, green{0.1f, 0.7f, 0.2f, 1};
  begin({4, 4, 56, 40}, 0.6f);
  s.push_back(box({4, 4, 30, 30}, {}, red));
  begin({20, 14, 36, 30}, 0.5f);
  s.push_back(box({20, 14, 24, 24}, {4, 4, 4, 4}, kBlue));
  s.push_back(box({32, 20, 24, 24}, {}, green));
  end();
  end();
  const size_t clipped = begin({60, 4, 32, 36}, 1);
  s[clipped].clip = {64, 8, 88, 36};
  s.push_back(box({60, 4, 32, 36}, {}, red));
  end();
  begin({62, 42, 30, 20}, 0.7f);
  s[begin({62, 42, 30, 20}, 1)].params.x = 1;
  s.push_back(box({62, 42, 20, 20}, {}, {0.5f, 0.25f, 0, 0.6f}));
  s.push_back(box({72, 42, 20, 20}, {}, {0, 0.25f, 0.5f, 0.6f}));
  end();
  end();
  begin({4, 46, 20, 16}, 0);
  s.push_back(box({4, 46, 20, 16}, {}, red));
  end();
  begin({30, 46, 20, 16}, 0.5f);
  end();
  const float white[4] = {1, 1, 1, 1};
  const Rendered gpu =
      testing::render_frame(*ctx, frame.stream, frame.width, frame.height, [](Renderer& r) { r.linear_blend = true; },
                            white);
  const cpu_boot::Image cpu = cpu_picture(frame);
  const std::string dir = std::string(TEST_BINARY_DIR);
  EXPECT_TRUE(zarn::testing::write_png(dir + "/nested_scopes_gpu.png", gpu.px, frame.width, frame.height));
  EXPECT_TRUE(cpu_boot::write_png(dir + "/nested_scopes_cpu.png", cpu).ok());
  expect_agree(gpu, cpu, frame);
  // The overlap of the inner boxes: green at 0.5 over white, then that at 0.6 over white.
  const uint8_t* overlap = gpu.at(40, 30);
  EXPECT_NEAR(overlap[1], std::lround(255 * (1 - 0.3f + 0.3f * 0.7f)), 1);
  EXPECT_EQ(gpu.at(62, 20)[1], 255) << "outside the scope's clip";
  EXPECT_EQ(gpu.at(10, 54)[1], 255) << "a hidden scope";
}

// A renderer whose pipelines are still on their workers at its first frame starts the kinds'
// pipelines from their descriptors: boxes, shadows and a layer's contents and composite draw
// bit for bit as through kinds made once those pipelines are there.
TEST(GpuCpuKinds, KindsStartedBeforeTheirPipelinesDrawAsKindsMadeAfter) {
  ZARN_NEED_GPU(ctx);
  std::vector<Instance> s = shadow_box_and_layer();
  s.push_back(box({36, 24, 40, 30}, {4, 4, 4, 4}, {0.1f, 0.7f, 0.2f, 1}));
  s.push_back(layer_end());
  const float white[4] = {1, 1, 1, 1};
  auto draw = [&](bool ahead) {
    GlyphState glyphs;
    return testing::render_frame(*ctx, s, 96, 64, [](Renderer& r) { r.linear_blend = true; }, white, &glyphs, ahead);
  };
  const Rendered after = draw(false), ahead = draw(true);
  ASSERT_EQ(after.px.size(), ahead.px.size());
  size_t differing = 0;
  for (size_t i = 0; i < after.px.size(); ++i) differing += after.px[i] != ahead.px[i];
  EXPECT_EQ(differing, 0u);
  EXPECT_NE(after.at(40, 30)[0], 255) << "the layer drew nothing";
}

// Before its first frame a window starts, in its own format and the layers', only the kinds
// nearly every first frame draws (pictures in its own format only); the rest of the first set
// follows once that frame is out, whether the frame has taken the pipelines by then or not.
TEST(GpuCpuKinds, TheFirstFramesKindsStartBeforeTheRest) {
  ZARN_NEED_GPU(ctx);
  if (gpu::adapter_info(ctx->adapter).device_type != gpu::DeviceType::Cpu)
    GTEST_SKIP() << "only a CPU device draws kinds apart";
  auto started = [](const std::vector<KindAhead>& kinds) {
    uint32_t bits = 0;
    for (const KindAhead& k : kinds) bits |= uint32_t{1} << k.kind;
    return bits;
  };
  Renderer r = renderer_new_ahead(*ctx, gpu::TextureFormat::Rgba8Unorm);
  ASSERT_EQ(r.warm.size(), 1u);
  EXPECT_EQ(started(r.pipeline_ahead_kinds), kFirstFrameWindowKinds);
  EXPECT_EQ(started(r.warm[0].kinds), kFirstFrameKinds);
  renderer_warm_after_first_frame(r, *ctx);
  ASSERT_EQ(r.warm.size(), 1u);
  EXPECT_EQ(started(r.pipeline_ahead_kinds), kFirstKindSet);
  EXPECT_EQ(started(r.warm[0].kinds), kFirstKindSet);

  Renderer taken = renderer_new_ahead(*ctx, gpu::TextureFormat::Rgba8Unorm);
  renderer_add_format(taken, *ctx, kLayerFormat);
  renderer_warm_after_first_frame(taken, *ctx);
  for (gpu::TextureFormat format : {gpu::TextureFormat::Rgba8Unorm, kLayerFormat}) {
    const gpu::RenderPipeline& base = uber_pipeline_for(taken, format);
    uint32_t filed = 0;
    for (const KindPipeline& k : taken.kind_pipelines)
      if (k.base == base) filed |= uint32_t{1} << k.kind;
    EXPECT_EQ(filed, kFirstKindSet) << "format " << int(format);
  }
}

// A window's renderer that drew aside the kinds a first pop-up brings draws its next frame, a
// shadow and a box in a layer, bit for bit as one that did not: the draws aside touch no target
// of the frames. On a CPU device they count as drawn in both formats.
TEST(GpuCpuKinds, DrawsAsideLeaveTheNextFrameAsItWas) {
  ZARN_NEED_GPU(ctx);
  const std::vector<Instance> first = {box({4, 4, 40, 30}, {4, 4, 4, 4}, kBlue)};
  std::vector<Instance> next = shadow_box_and_layer();
  next.push_back(layer_end());
  const float white[4] = {1, 1, 1, 1};
  auto frames = [&](bool aside) {
    Renderer r = renderer_new_ahead(*ctx, gpu::TextureFormat::Rgba8Unorm);
    OffscreenTarget target = offscreen_target_new(*ctx, 96, 64, gpu::TextureFormat::Rgba8Unorm);
    GlyphState glyphs;
    // The set-up's draw aside, once the pipeline made ahead is there: it never waits for it.
    if (aside && r.split_kinds) {
      for (int i = 0; i < 2000 && !r.set_up_drawn; ++i) {
        renderer_warm_set_up(r, *ctx);
        if (!r.set_up_drawn) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_TRUE(r.set_up_drawn);
      EXPECT_TRUE(r.pipeline_ahead.valid()) << "the frame still takes the pipeline";
      renderer_warm_set_up(r, *ctx);
    }
    testing::draw_into(r, *ctx, glyphs, first, target, white);
    EXPECT_TRUE(gpu::render_pipeline_valid(r.pipeline));
    EXPECT_FALSE(r.pipeline_ahead.valid());
    renderer_warm_after_first_frame(r, *ctx);
    if (aside) {
      renderer_warm_draws(r, *ctx);
      if (r.split_kinds) {
        for (const gpu::TextureFormat format : {gpu::TextureFormat::Rgba8Unorm, kLayerFormat})
          EXPECT_EQ(kinds_drawn_in(r, format) & kWarmDrawKinds, kWarmDrawKinds) << "format " << int(format);
      }
    }
    return testing::draw_into(r, *ctx, glyphs, next, target, white);
  };
  const std::vector<uint8_t> plain = frames(false), aside = frames(true);
  ASSERT_EQ(plain.size(), aside.size());
  size_t differing = 0;
  for (size_t i = 0; i < plain.size(); ++i) differing += plain[i] != aside[i];
  EXPECT_EQ(differing, 0u);
  EXPECT_NE(plain[(size_t{30} * 96 + 40) * 4], 255) << "the layer drew nothing";
}

// The build made each variant's code for every kind alone and for none; a kind alone leaves
// out the other kinds' branches.
TEST(KindShaders, EveryVariantHasCodeForEachKindAloneAndNone) {
  const struct {
    UberVariant variant;
    std::span<const uint32_t> whole;
  } variants[] = {{UberVariant::Plain, zarn::testing::kUberFrag},
                  {UberVariant::Outline, zarn::testing::kUberOutline},
                  {UberVariant::Subpixel, zarn::testing::kUberSubpixel}};
  for (const auto& [v, whole] : variants) {
    const std::span<const uint32_t> none = uber_kinds_code(v, 0);
    ASSERT_FALSE(none.empty());
    for (uint32_t kind = 0; kind < 12; ++kind) {
      const uint32_t bit = uint32_t{1} << kind;
      const std::span<const uint32_t> code = uber_kinds_code(v, bit);
      if (!(kKindsWithPipelines & bit)) {
        EXPECT_TRUE(code.empty()) << kind;
        continue;
      }
      ASSERT_FALSE(code.empty()) << kind;
      EXPECT_EQ(code[0], 0x07230203u) << "SPIR-V of kind " << kind;
      EXPECT_LT(none.size(), code.size()) << kind;
      EXPECT_LT(code.size() * 4, whole.size() * 3) << "kind " << kind << " keeps other kinds' branches";
    }
  }
  EXPECT_TRUE(uber_kinds_code(UberVariant::Plain, 0x3u).empty()) << "a set the build did not make";
}

// On a CPU device the frame's kinds draw through pipelines of their own code, and the uber
// pipeline they are made from compiles none.
TEST(GpuCpuKinds, EachKindDrawsFromCodeBuiltForItAlone) {
  ZARN_NEED_GPU(ctx);
  if (gpu::adapter_info(ctx->adapter).device_type != gpu::DeviceType::Cpu)
    GTEST_SKIP() << "only a CPU device draws kinds apart";
  std::vector<Instance> s = shadow_box_and_layer();
  s.push_back(layer_end());
  for (bool ahead : {false, true}) {
    Renderer r = ahead ? renderer_new_ahead(*ctx, gpu::TextureFormat::Rgba8Unorm)
                       : renderer_new(*ctx, gpu::TextureFormat::Rgba8Unorm);
    OffscreenTarget target = offscreen_target_new(*ctx, 96, 64, gpu::TextureFormat::Rgba8Unorm);
    GlyphState glyphs;
    const float white[4] = {1, 1, 1, 1};
    const std::vector<uint8_t> px = testing::draw_into(r, *ctx, glyphs, s, target, white);
    EXPECT_NE(px[(20 * 96 + 20) * 4 + 0], 255) << "the frame drew nothing";
    EXPECT_EQ(gpu::render_pipeline_descriptor(r.pipeline).fragment->entry_point, "fs kinds 0");
    uint32_t made = 0;
    for (const KindPipeline& k : r.kind_pipelines) {
      const gpu::RenderPipeline p = k.pipeline.get();
      ASSERT_TRUE(gpu::render_pipeline_valid(p)) << int(k.kind);
      EXPECT_EQ(gpu::render_pipeline_descriptor(p).fragment->entry_point, "fs kinds " + std::to_string(1u << k.kind));
      made |= uint32_t{1} << k.kind;
    }
    const uint32_t drawn = kind_bit(InstanceKind::Box) | kind_bit(InstanceKind::Shadow) | kind_bit(InstanceKind::LayerBegin);
    EXPECT_EQ(made & drawn, drawn) << (ahead ? "made ahead" : "made at the frame");
  }
}

// Writes `bytes` (rows of `row_bytes`) into the texture's top-left corner and waits.
void upload_texels(gpu::GpuContext& ctx, const gpu::Texture& texture, const std::vector<uint8_t>& bytes,
                   uint32_t row_bytes, uint32_t width, uint32_t height) {
  const uint32_t pitch = 256;
  gpu::Buffer up = gpu::create_buffer(ctx.device, gpu::BufferDescriptor{"texels", uint64_t{pitch} * height,
                                                                       gpu::kBufferMapWrite | gpu::kBufferCopySrc, true});
  for (uint32_t y = 0; y < height; ++y) std::memcpy(gpu::buffer_mapped_range(up) + y * pitch, &bytes[y * row_bytes], row_bytes);
  gpu::buffer_unmap(up);
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device);
  gpu::copy_buffer_to_texture(enc, gpu::BufferCopyLayout{up, 0, pitch, height}, gpu::TextureCopyPlace{texture}, width,
                              height);
  gpu::CommandBuffer cb = gpu::encoder_finish(enc);
  gpu::queue_submit(ctx.device, std::span<const gpu::CommandBuffer>(&cb, 1));
  gpu::device_poll(ctx.device, true);
}

// Glyph records read coverage from the atlas: one texel per pixel, raised to the coverage
// exponent, as the atlas fill itself, stretched over a footprint, and cut by their clip.
TEST(GpuKinds, GlyphsFromTheAtlas) {
  ZARN_NEED_GPU(ctx);
  // An 8 x 4 coverage pattern at the atlas origin, and a constant 6 x 6 block at (16, 0).
  std::vector<uint8_t> texels(32 * 6, 0);
  const uint8_t ramp[8] = {0, 51, 102, 153, 204, 255, 255, 0};
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x) texels[y * 32 + x] = y == 3 ? 0 : ramp[(x + y) % 8];
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 16; x < 22; ++x) texels[y * 32 + x] = 200;
  auto fill_atlas = [&](Renderer& r) { upload_texels(*ctx, r.glyph_atlas, texels, 32, 32, 6); };

  auto glyph = [](Vec4 rect, Vec4 uv, Vec4 fill, float exponent) {
    Instance g = record(InstanceKind::Glyph, rect, fill);
    g.uv = uv;
    g.params.w = exponent;
    return g;
  };
  const Vec4 white{1, 1, 1, 1};
  Instance clipped = glyph({10, 30, 8, 4}, {0, 0, 0, 0}, white, 1);
  clipped.clip = {10, 30, 14, 40};
  const std::vector<Instance> stream = {
      glyph({10, 10, 8, 4}, {0, 0, 0, 0}, white, 1),
      glyph({30, 10, 8, 4}, {0, 0, 0, 0}, white, 2),
      glyph({50, 10, 8, 4}, {0, 0, 0, 0}, {1, 0, 0, 1}, -1),  // an atlas fill: the coverage itself
      glyph({10, 50, 12, 12}, {16, 0, 6, 6}, white, 1),     // stretched twice over its footprint
      clipped,
  };
  const Rendered img = testing::render_frame(*ctx, stream, 64, 64, fill_atlas);
  EXPECT_TRUE(zarn::testing::write_png(std::string(TEST_BINARY_DIR) + "/gpu_glyphs.png", img.px, 64, 64));
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const int cov = texels[y * 32 + x];
      const uint8_t* plain = img.at(10 + x, 10 + y);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(plain[k], cov) << "plain " << x << "," << y;
      const int squared = int(std::lround(255.0 * (cov / 255.0) * (cov / 255.0)));
      EXPECT_NEAR(img.at(30 + x, 10 + y)[3], squared, 1) << "exponent 2 at " << x << "," << y;
      const uint8_t* fill = img.at(50 + x, 10 + y);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(fill[k], cov) << "atlas fill " << x << "," << y;
      EXPECT_EQ(img.at(10 + x, 30 + y)[3], x < 4 ? cov : 0) << "clipped " << x << "," << y;
    }
  }
  for (uint32_t y = 52; y < 60; ++y)
    for (uint32_t x = 12; x < 20; ++x) EXPECT_EQ(img.at(x, y)[3], 200) << "inside the stretched block " << x << "," << y;
  EXPECT_EQ(img.at(30, 40)[3], 0) << "nothing outside the records";
}

// Image records sample their texture bilinearly, clamped to the image's texels, premultiplied,
// at their opacity and inside their rounded corners.
TEST(GpuKinds, ImagesFromTheirTexture) {
  ZARN_NEED_GPU(ctx);
  // 4 x 4 texels: the left two columns opaque red, the right two clear.
  std::vector<uint8_t> texels(16 * 4, 0);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 2; ++x) {
      texels[y * 16 + x * 4] = 255;
      texels[y * 16 + x * 4 + 3] = 255;
    }
  auto with_image = [&](Renderer& r) {
    r.image_atlas = gpu::create_texture(ctx->device, gpu::TextureDescriptor{"image", 4, 4, 1, 1, 1,
                                                                           gpu::TextureFormat::Rgba8UnormSrgb,
                                                                           gpu::kTextureCopyDst | gpu::kTextureBinding});
    upload_texels(*ctx, r.image_atlas, texels, 16, 4, 4);
    r.bind_group = build_uber_bind_group(*ctx, r.bind_group_layout, r.globals, r.projection_offset, nullptr,
                                         r.glyph_atlas, r.image_atlas, nullptr);
  };
  Instance image = record(InstanceKind::Image, {20, 20, 16, 16}, {0, 0, 0, 1});
  image.uv = {0, 0, 4, 4};
  image.params.z = 1;  // premultiplied texels
  Instance faint = image;
  faint.rect = {40, 20, 16, 16};
  faint.fill.w = 0.4f;
  faint.radii = {8, 8, 8, 8};
  const Rendered img = testing::render_frame(*ctx, {image, faint}, 64, 64, with_image);
  EXPECT_TRUE(zarn::testing::write_png(std::string(TEST_BINARY_DIR) + "/gpu_images.png", img.px, 64, 64));
  auto expect = [&](uint32_t x, uint32_t y, std::array<int, 4> want, const char* what) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(img.at(x, y)[k], want[k]) << what << " channel " << k;
  };
  expect(20, 28, {255, 0, 0, 255}, "the left edge takes the first texel");
  expect(25, 28, {255, 0, 0, 255}, "between two red texels");
  expect(33, 28, {0, 0, 0, 0}, "between two clear texels");
  const uint8_t between = img.at(27, 28)[3];
  EXPECT_GT(between, 0);
  EXPECT_LT(between, 255);
  EXPECT_EQ(img.at(27, 28)[0], between) << "premultiplied: red follows alpha";
  expect(44, 28, {102, 0, 0, 102}, "at opacity 0.4");
  expect(40, 20, {0, 0, 0, 0}, "outside the rounded corner");
}

// The shader stages decode params.y by the same rule: a frame of every kind whose kind values
// lie anywhere inside their ranges is the frame of the whole numbers, pixel for pixel; values
// that name no kind draw nothing, and below every range a record is a box.
TEST(GpuCpuKinds, TheShaderDecodesKindValuesAsTheCpuDoes) {
  ZARN_NEED_GPU(ctx);
  cpu_boot::test::TestFrame frame = cpu_boot::test::every_kind_frame();
  const uint32_t kW = frame.width, kH = frame.height;
  const float white[4] = {1, 1, 1, 1};
  std::vector<uint8_t> corner(64 * 16);
  for (uint32_t y = 0; y < 16; ++y) std::memcpy(&corner[y * 64], &frame.atlas[y * 2048], 64);
  ImageAtlas images;
  images.pages = frame.images;
  const auto draw = [&](const std::vector<Instance>& stream) {
    return testing::render_frame(
        *ctx, stream, kW, kH,
        [&](Renderer& r) {
          r.linear_blend = true;
          upload_texels(*ctx, r.glyph_atlas, corner, 64, 64, 16);
          upload_image_atlas(r, *ctx, images);
        },
        white);
  };
  const Rendered whole = draw(frame.stream);
  for (const float shift : {-0.5f, -0.25f, 0.25f, 0.4999f}) {
    std::vector<Instance> shifted = frame.stream;
    for (Instance& i : shifted) i.params.y += shift;
    EXPECT_TRUE(draw(shifted).px == whole.px) << "every kind value moved by " << shift;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const float none : {13.5f, 40.0f, 255.0f, std::numeric_limits<float>::infinity(), nan}) {
    std::vector<Instance> with = frame.stream;
    Instance r = record(InstanceKind::Box, {0, 0, float(kW), float(kH)}, kBlue);
    r.params.y = none;
    with.push_back(r);
    EXPECT_TRUE(draw(with).px == whole.px) << "a record of kind value " << none;
  }
  std::vector<Instance> box = frame.stream, below = frame.stream;
  box.push_back(record(InstanceKind::Box, {10, 10, 30, 20}, kBlue));
  below.push_back(box.back());
  below.back().params.y = -3.0f;
  EXPECT_TRUE(draw(below).px == draw(box).px) << "a kind value below every range";
}

// Effect slots and an empty scope, blurred or not, cover no pixels of their own: a frame with
// them is the frame without them.
TEST(GpuKinds, RecordsThatCoverNothing) {
  ZARN_NEED_GPU(ctx);
  const std::vector<Instance> base = {box({4, 4, 40, 24}, {6, 6, 6, 6}, kBlue, 2, kInk)};
  std::vector<Instance> with = base;
  for (InstanceKind kind : {InstanceKind::EffectSlot, InstanceKind::LayerBegin, InstanceKind::LayerEnd}) {
    Instance r = record(kind, {0, 0, 48, 32}, {1, 1, 1, 1});
    r.params.x = 6;
    r.params.z = 6;
    with.push_back(r);
  }
  const Rendered a = testing::render_frame(*ctx, base, 48, 32), b = testing::render_frame(*ctx, with, 48, 32);
  EXPECT_EQ(a.px, b.px);
}

}  // namespace
}  // namespace zarn::render::gpu_cpu_kinds_test
