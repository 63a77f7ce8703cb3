// One frame with every instance kind, drawn by the GPU renderer (lavapipe under ./test) and by
// the CPU rasterizer: on the kinds both paint the two agree byte for byte, so a change to the
// shader's or the rasterizer's coverage of any kind shows here. The kinds the CPU does not
// paint yet (glyphs, images, backdrop blurs) and the layer scopes, which the GPU renderer does
// not draw into targets yet, are left out of the comparison by their rectangles; the pixel
// tests below check the GPU alone for glyphs, images and the records that cover nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/runtime/paint/instance_pack.h"
#include "zarn/tests/cpu_scene.h"
#include "zarn/tests/gpu_frame.h"
#include "zarn/tests/gpu_test_device.h"
#include "zarn/tests/png_write.h"

namespace zarn::render {
namespace {

using testing::record;
using testing::Rendered;

Instance box(Vec4 rect, Vec4 radii, Vec4 fill, float ring = 0, Vec4 border = {}, float soft = 0) {
  Instance b = record(InstanceKind::Box, rect, fill);
  b.radii = radii;
  b.border = border;
  b.params.x = ring;
  b.params.z = soft;
  return b;
}

struct Frame {
  std::vector<Instance> stream;
  std::vector<Vec4> left_out;  // rectangles not compared
};

constexpr uint32_t kW = 256, kH = 264;
// Colours whose channels are no exact half-step of 1/255: where a pixel's colour is a record's
// colour unchanged, the two conversions to 8 bits may round such a tie each its own way.
const Vec4 kBlue{0.12f, 0.32f, 0.88f, 1}, kRed{0.88f, 0.12f, 0.12f, 1}, kInk{0.05f, 0.06f, 0.12f, 1};
const Vec4 kHalfGreen{0.06f, 0.21f, 0.03f, 0.5f};

Frame every_kind() {
  Frame f;
  auto& s = f.stream;
  // Boxes: rounded and ringed, per-side ring widths, continuous soft corners, a band window.
  s.push_back(box({8, 8, 60, 40}, {10, 4, 10, 4}, kBlue, 3, kInk));
  Instance sides = box({76, 8, 60, 40}, {8, 8, 8, 8}, kHalfGreen, 1, kInk);
  sides.uv = {1, 4, 2, 6};
  s.push_back(sides);
  s.push_back(box({144, 8, 50, 40}, {-12, -12, -12, -12}, kRed, 0, {}, 2));
  Instance band = box({200, 8, 48, 40}, {6, 6, 6, 6}, kBlue, 4, kInk);
  band.uv = {0, 0, -24, 20};
  s.push_back(band);

  // Shadows, one with a clear hole; inset shadows, soft and hard.
  Instance sh = record(InstanceKind::Shadow, {12, 68, 50, 30}, {0, 0, 0, 0.6f});
  sh.radii = {8, 8, 8, 8};
  sh.params.z = 6;
  s.push_back(sh);
  Instance holed = sh;
  holed.rect = {76, 68, 50, 30};
  holed.uv = {5, 5, 40, 20};
  holed.radii.w = 4;
  s.push_back(holed);
  Instance inset = record(InstanceKind::InsetShadow, {140, 64, 50, 40}, {0.2f, 0, 0.3f, 0.8f});
  inset.radii = {10, 10, 10, 10};
  inset.params.x = 2;
  inset.params.z = 4;
  inset.uv = {3, 3, 0, 0};
  s.push_back(inset);
  Instance hard = inset;
  hard.rect = {200, 64, 48, 40};
  hard.radii = {};
  hard.params.z = 0.1f;
  s.push_back(hard);

  // Vertical gradients with and without a ring; stroke segments; a triangle; a dashed border.
  Instance grad = record(InstanceKind::VerticalGradientBox, {8, 120, 40, 32}, kRed);
  grad.uv = {0.1f, 0.1f, 0.8f, 1.0f};
  grad.radii = {6, 6, 6, 6};
  s.push_back(grad);
  Instance ringed = grad;
  ringed.rect = {56, 120, 40, 32};
  ringed.params.x = 3;
  ringed.border = kInk;
  s.push_back(ringed);
  Instance seg = record(InstanceKind::StrokeSegment, {104, 118, 52, 36}, kInk);
  seg.radii = {110, 124, 150, 148};
  seg.params.x = 3;
  seg.params.z = 1;
  s.push_back(seg);
  Instance thin = seg;
  thin.radii = {110, 150, 150, 126};
  thin.params.x = 0.3f;
  thin.params.z = 0;
  s.push_back(thin);
  Instance tri = record(InstanceKind::Triangle, {158, 118, 46, 36}, kHalfGreen);
  tri.radii = {160.5f, 120.5f, 200, 124};
  tri.uv = {170, 152, 0, 0};
  tri.params.x = 7;
  s.push_back(tri);
  Instance dash = record(InstanceKind::DashedBorder, {208, 120, 40, 32}, kBlue);
  dash.border = kRed;
  dash.radii = {8, 8, 8, 8};
  dash.params.x = 2;
  dash.uv = {6, 4, 1.5f, 0};
  s.push_back(dash);

  // Gradient stop segments: a radial pair meeting at 0.5 (the second open below), an angled one.
  Instance radial = record(InstanceKind::GradientStopSegment, {8, 160, 64, 56}, kRed);
  radial.border = kBlue;
  radial.params.x = 0;
  radial.params.w = 2.5f;  // open: its pixels at t >= 0.5 are the next segment's
  radial.uv = {32, 28, 30, 26};
  s.push_back(radial);
  Instance outer = radial;
  outer.fill = kBlue;
  outer.border = {1, 1, 1, 1};
  outer.params.x = 2.5f;
  outer.params.w = 1.0f;
  s.push_back(outer);
  Instance angled = record(InstanceKind::GradientStopSegment, {80, 160, 64, 56}, kHalfGreen);
  angled.border = kRed;
  angled.params.x = 0.2f;
  angled.params.w = 0.8f;
  angled.uv = {1.0f / 64, 1.0f / 80, 0, 0};
  angled.radii = {12, 0, 12, 0};
  s.push_back(angled);

  // Clips: soft edges with offsets, and a rounded clip.
  Instance faded = box({152, 160, 44, 56}, {}, kBlue);
  faded.clip = {156, 164, 192, 212};
  faded.fade = pack_clip_fade({6, 0, -4, 3}, {152, 160, 196, 216}, faded.clip);
  s.push_back(faded);
  Instance rounded = box({204, 160, 44, 56}, {}, kRed);
  rounded.clip = {206, 162, 246, 214};
  rounded.fade.w = pack_clip_radii(rounded.clip, {10, 0, -8, 4});
  s.push_back(rounded);

  // The edge cases: a dot of a zero-length round segment (and a butt one that draws nothing),
  // a hairline, a hard gradient stop, a ring of 10.4 nominal dash periods, a soft clip edge
  // made hard by its offset byte and a packed rounded clip.
  Instance dot = record(InstanceKind::StrokeSegment, {8, 228, 16, 16}, kInk);
  dot.radii = {16, 236, 16, 236};
  dot.params.x = 4;
  dot.params.z = 1;
  s.push_back(dot);
  Instance butt = dot;
  butt.rect.x = 28;
  butt.radii = {36, 236, 36, 236};
  butt.params.z = 0;
  s.push_back(butt);
  Instance hair = record(InstanceKind::StrokeSegment, {44, 226, 30, 20}, kInk);
  hair.radii = {46, 230.5f, 72, 242};
  hair.params.x = 0.25f;
  s.push_back(hair);
  Instance hard_stop = record(InstanceKind::GradientStopSegment, {80, 228, 32, 30}, kRed);
  hard_stop.border = kBlue;
  hard_stop.params.x = 0.5f;
  hard_stop.params.w = 0.5f;
  hard_stop.uv = {1.0f / 40, 1.0f / 60, 0, 0};
  s.push_back(hard_stop);
  Instance ring = record(InstanceKind::DashedBorder, {120, 228, 32, 32}, kInk);
  ring.border = kBlue;
  ring.params.x = 2;
  ring.uv = {5, 4 * 30 / 10.4f - 5, 0, 0};
  s.push_back(ring);
  Instance cut = box({160, 228, 40, 30}, {}, kBlue);
  cut.clip = {166, 228, 200, 258};
  cut.fade = pack_clip_fade({6, 0, 0, 4}, cut.clip, cut.clip);
  cut.fade.z = 0xff0000ffu;  // left and bottom cut hard at once
  s.push_back(cut);
  Instance packed = box({208, 228, 40, 30}, {}, kRed);
  packed.clip = {208, 228, 248, 258};
  packed.fade.w = pack_clip_radii(packed.clip, {12, 0, -10, 3});
  s.push_back(packed);

  // Records that cover nothing, over what is already drawn: an effect slot and a backdrop blur.
  Instance slot = record(InstanceKind::EffectSlot, {8, 8, 60, 40}, {0, 0, 0, 1});
  slot.params.z = 3;
  s.push_back(slot);
  Instance blur = record(InstanceKind::BackdropBlurRegion, {144, 8, 50, 40}, {0, 0, 0, 1});
  blur.params.x = 8;
  s.push_back(blur);
  f.left_out.push_back(blur.rect);

  // The kinds compared elsewhere: a glyph, an image and a layer scope with a box inside.
  Instance glyph = record(InstanceKind::Glyph, {110, 196, 8, 8}, kInk);
  s.push_back(glyph);
  f.left_out.push_back(glyph.rect);
  Instance image = record(InstanceKind::Image, {124, 196, 12, 12}, {1, 1, 1, 1});
  image.uv = {0, 0, 1, 1};
  s.push_back(image);
  f.left_out.push_back(image.rect);
  Instance begin = record(InstanceKind::LayerBegin, {100, 100, 30, 14}, {0, 0, 0, 0.5f});
  begin.params.w = 0;
  s.push_back(begin);
  s.push_back(box({100, 100, 30, 14}, {}, kRed));
  Instance end;
  end.params.y = 9;
  s.push_back(end);
  f.left_out.push_back(begin.rect);
  return f;
}

bool left_out(const Frame& f, uint32_t x, uint32_t y) {
  for (const Vec4& r : f.left_out) {
    // A pixel's reach: the quad grows by a pixel, and an edge ramps over another.
    if (float(x) + 1 >= r.x - 2 && float(x) <= r.x + r.z + 2 && float(y) + 1 >= r.y - 2 && float(y) <= r.y + r.w + 2)
      return true;
  }
  return false;
}

TEST(GpuCpuKinds, OneFrameOfEveryKindAgreesOnTheSharedKinds) {
  ZARN_NEED_GPU(ctx);
  const Frame frame = every_kind();
  const float white[4] = {1, 1, 1, 1};
  const Rendered gpu = testing::render_frame(*ctx, frame.stream, kW, kH, {}, white);
  cpu_boot::Scene scene;
  scene.width = kW;
  scene.height = kH;
  scene.clear = {1, 1, 1, 1};
  scene.instances = frame.stream;
  const cpu_boot::Image cpu = cpu_boot::bgra_to_image(cpu_boot::paint_scene(scene, 1), kW, kH);

  const std::string dir = std::string(TEST_BINARY_DIR);
  EXPECT_TRUE(zarn::testing::write_png(dir + "/every_kind_gpu.png", gpu.px, kW, kH));
  EXPECT_TRUE(cpu_boot::write_png(dir + "/every_kind_cpu.png", cpu).ok());

  // Exact but for a few soft edges, where the device's exp and erf may round a last bit the
  // other way: those may differ by one step, nothing may differ by more.
  int compared = 0, off_by_one = 0, differing = 0;
  std::string first;
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      if (left_out(frame, x, y)) continue;
      ++compared;
      const uint8_t* g = gpu.at(x, y);
      const uint8_t* c = cpu.rgba.data() + (size_t{y} * kW + x) * 4;
      int worst = 0;
      for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(int(g[k]) - int(c[k])));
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
  EXPECT_GT(compared, int(kW * kH * 9 / 10));
  EXPECT_EQ(differing, 0) << "pixels that differ by more than one step, the first:" << first;
  EXPECT_LE(off_by_one, compared / 1000) << "pixels one step apart";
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

// Effect slots, backdrop blur regions and scope ends cover no pixels of their own: a frame with
// them is the frame without them.
TEST(GpuKinds, RecordsThatCoverNothing) {
  ZARN_NEED_GPU(ctx);
  const std::vector<Instance> base = {box({4, 4, 40, 24}, {6, 6, 6, 6}, kBlue, 2, kInk)};
  std::vector<Instance> with = base;
  for (InstanceKind kind : {InstanceKind::EffectSlot, InstanceKind::BackdropBlurRegion, InstanceKind::LayerEnd}) {
    Instance r = record(kind, {0, 0, 48, 32}, {1, 1, 1, 1});
    r.params.x = 6;
    r.params.z = 6;
    with.push_back(r);
  }
  const Rendered a = testing::render_frame(*ctx, base, 48, 32), b = testing::render_frame(*ctx, with, 48, 32);
  EXPECT_EQ(a.px, b.px);
}

}  // namespace
}  // namespace zarn::render
