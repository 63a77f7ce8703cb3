// Encoding a prepared frame: the frame pass's ranges and the straight-alpha conversion that
// headless runs read back through.
#include <gtest/gtest.h>

#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/render/straight_alpha.h"
#include "zarn/tests/gpu_test_device.h"

namespace zarn::render::gpu_encode_test {
namespace {

Instance box(Vec4 rect, Vec4 fill) {
  Instance i;
  i.rect = rect;
  i.fill = fill;
  i.params = {0, 0, 0, 1};
  i.clip = kUnboundedClip;
  return i;
}

size_t draws(const gpu::RenderPass& pass) {
  size_t n = 0;
  for (const gpu::PassCommand& c : pass.commands) n += std::holds_alternative<gpu::DrawCmd>(c) ? 1 : 0;
  return n;
}

// An empty range flushes the uploads only when it ends at the last instance: what is placed
// after the last record is drawn then, and it must see this frame's uploads.
TEST(GpuEncode, EmptyRanges) {
  ZARN_NEED_GPU(ctx);
  Renderer r = renderer_new(*ctx, gpu::TextureFormat::Rgba8Unorm);
  GlyphState glyphs;
  const std::vector<Instance> s = {box({0, 0, 2, 2}, {1, 0, 0, 1}), box({2, 0, 2, 2}, {0, 1, 0, 1})};
  renderer_prepare(r, *ctx, glyphs, s, 4, 4);
  OffscreenTarget t = offscreen_target_new(*ctx, 4, 4, gpu::TextureFormat::Rgba8Unorm);
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx->device, "frame");
  gpu::RenderPassDescriptor d;
  d.label = "frame";
  d.color_attachments.push_back({t.view, gpu::LoadClear{}, true});
  gpu::RenderPass pass = gpu::begin_render_pass(enc, d);
  draw_range(r, pass, r.format, 1, 1);
  EXPECT_TRUE(r.belt->has_pending->load());
  draw_range(r, pass, r.format, 2, 2);
  EXPECT_FALSE(r.belt->has_pending->load());
  EXPECT_EQ(draws(pass), 0u);
  draw_range(r, pass, r.format, 1, 2);
  EXPECT_EQ(draws(pass), 1u);
  gpu::pass_end(pass);
  gpu_submit_frame(r, *ctx, enc);
  Result<std::vector<uint8_t>> px = offscreen_read_pixels(*ctx, t);
  ASSERT_TRUE(px.ok());
  EXPECT_EQ((*px)[0 * 4 + 3], 0);  // record 0 was never drawn
  EXPECT_EQ((*px)[2 * 4 + 1], 255);
}

// A frame drawn over what the target holds keeps it where nothing is drawn.
TEST(GpuEncode, FrameOverTheTargetsContents) {
  ZARN_NEED_GPU(ctx);
  Renderer r = renderer_new(*ctx, gpu::TextureFormat::Rgba8Unorm);
  GlyphState glyphs;
  OffscreenTarget t = offscreen_target_new(*ctx, 4, 1, gpu::TextureFormat::Rgba8Unorm);
  for (int frame = 0; frame < 2; ++frame) {
    const std::vector<Instance> s = {box({float(frame * 2), 0, 2, 1}, {0, 0, 1, 1})};
    renderer_prepare(r, *ctx, glyphs, s, 4, 1);
    gpu::CommandEncoder enc = gpu::create_command_encoder(ctx->device, "frame");
    if (frame == 0)
      render_frame_clear(r, enc, t.view, std::array<float, 4>{0, 1, 0, 1}.data());
    else
      render_frame_to_target(r, enc, t.view, gpu::LoadKeep{}, std::nullopt);
    gpu_submit_frame(r, *ctx, enc);
  }
  Result<std::vector<uint8_t>> px = offscreen_read_pixels(*ctx, t);
  ASSERT_TRUE(px.ok());
  const uint8_t want[4][4] = {{0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}};
  for (int x = 0; x < 4; ++x)
    for (int c = 0; c < 4; ++c) EXPECT_EQ((*px)[x * 4 + c], want[x][c]) << x << " " << c;
}

// Premultiplied (0.25, 0.25, 0.25, 0.5) reads back as straight (0.5, 0.5, 0.5, 0.5); a texel
// of alpha 0 reads back all zero whatever colour it holds.
TEST(GpuEncode, StraightAlphaReadBack) {
  ZARN_NEED_GPU(ctx);
  const gpu::TextureFormat format = gpu::TextureFormat::Rgba8Unorm;
  Renderer r = renderer_new(*ctx, format);
  GlyphState glyphs;
  StraightAlpha conv = build_straight_alpha_pipeline(*ctx, format, 8, 4);
  OffscreenTarget t = offscreen_target_new(*ctx, 8, 4, format);
  const std::vector<Instance> s = {box({0, 0, 4, 4}, {0.25f, 0.25f, 0.25f, 0.5f}), box({4, 2, 4, 2}, {0.2f, 0.4f, 0.6f, 0.8f}),
                                   box({6, 0, 1, 1}, {0.3f, 0, 0, 0})};
  renderer_prepare(r, *ctx, glyphs, s, 8, 4);
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx->device, "frame");
  const float clear[4] = {0, 0, 0, 0};
  render_frame_clear(r, enc, conv.target.view, clear);
  encode_straight_alpha_pass(conv, enc, t.view);
  gpu_submit_frame(r, *ctx, enc);
  Result<std::vector<uint8_t>> px = offscreen_read_pixels(*ctx, t);
  ASSERT_TRUE(px.ok());
  auto at = [&](int x, int y) { return px->data() + (y * 8 + x) * 4; };
  for (int c = 0; c < 4; ++c) EXPECT_EQ(at(1, 1)[c], 128) << c;
  for (int c = 0; c < 4; ++c) EXPECT_EQ(at(6, 0)[c], 0) << c;  // red 77 at alpha 0 before
  // 8-bit premultiplied (51, 102, 153, 204) over alpha 204: 63.75, 127.5, 191.25 of 255.
  const int want[4] = {64, 128, 191, 204};
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(at(6, 3)[c], want[c], 1) << c;

  // The composition target follows the size, at least 1 × 1, and is kept while it fits.
  const gpu::Texture kept = conv.target.texture;
  straight_alpha_resize(conv, *ctx, 8, 4);
  EXPECT_EQ(conv.target.texture, kept);
  straight_alpha_resize(conv, *ctx, 0, 3);
  EXPECT_EQ(gpu::texture_descriptor(conv.target.texture).width, 1u);
  EXPECT_EQ(gpu::texture_descriptor(conv.target.texture).height, 3u);
}

}  // namespace
}  // namespace zarn::render::gpu_encode_test
