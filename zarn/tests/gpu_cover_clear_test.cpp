// A first record that covers the target plainly becomes the frame pass's clear colour: the
// frame reads back byte for byte as the same frame with the cover drawn (a record that draws
// nothing put before it), and only plain covers of the whole target under a clear they leave
// as themselves are taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/src/render/cover_clear.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/prepare.h"
#include "zarn/tests/gpu_frame.h"
#include "zarn/tests/gpu_test_device.h"

namespace zarn::render::gpu_cover_clear_test {
namespace {

constexpr uint32_t kW = 24, kH = 16;

Instance box(Vec4 rect, Vec4 fill) { return testing::record(InstanceKind::Box, rect, fill); }

struct Case {
  std::string name;
  Instance cover;
  std::optional<gpu::Color> clear;  // none: the target's contents are kept
  bool taken;
};

Instance with(Instance i, void (*change)(Instance&)) {
  change(i);
  return i;
}

std::vector<Case> cases() {
  const Instance opaque = box({0, 0, kW, kH}, {0.2f, 0.4f, 0.6f, 1});
  const Instance translucent = box({0, 0, kW, kH}, {0.1f, 0.2f, 0.05f, 0.5f});
  const gpu::Color none{0, 0, 0, 0}, grey{0.3, 0.3, 0.3, 1};
  return {
      {"opaque, transparent clear", opaque, none, true},
      {"translucent, transparent clear", translucent, none, true},
      {"opaque over a coloured clear", opaque, grey, true},
      {"larger than the target", box({-8, -3, kW + 20, kH + 9}, {0.7f, 0.1f, 0.3f, 1}), none, true},
      {"translucent over a coloured clear", translucent, grey, false},
      {"over kept contents", opaque, std::nullopt, false},
      {"a pixel short on the right", box({0, 0, kW - 1, kH}, {0.2f, 0.4f, 0.6f, 1}), none, false},
      {"a pixel short at the top", box({0, 1, kW, kH}, {0.2f, 0.4f, 0.6f, 1}), none, false},
      {"rounded", with(opaque, [](Instance& i) { i.radii = {6, 6, 6, 6}; }), none, false},
      {"bordered", with(opaque, [](Instance& i) { i.params.x = 2, i.border = {1, 1, 1, 1}; }), none, false},
      {"softened edge", with(opaque, [](Instance& i) { i.params.z = 3; }), none, false},
      {"clipped", with(opaque, [](Instance& i) { i.clip = {2, 2, kW - 2, kH - 2}; }), none, false},
      {"faded", with(opaque, [](Instance& i) { i.fade.x = 0x3c003c00u; }), none, false},
      {"a shadow", with(opaque, [](Instance& i) { i.params.y = float(uint8_t(InstanceKind::Shadow)); }), none, false},
  };
}

// The frame's pixels, and whether its first record was taken as the clear.
std::vector<uint8_t> frame(gpu::GpuContext& ctx, const std::vector<Instance>& records,
                           const std::optional<gpu::Color>& clear, bool& taken) {
  Renderer r = renderer_new(ctx, gpu::TextureFormat::Rgba8Unorm);
  GlyphState glyphs;
  renderer_prepare(r, ctx, glyphs, records, kW, kH);
  OffscreenTarget t = offscreen_target_new(ctx, kW, kH, gpu::TextureFormat::Rgba8Unorm);
  {
    // What kept contents hold: a colour no cover here has.
    gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "contents");
    gpu::RenderPassDescriptor d;
    d.color_attachments.push_back({t.view, gpu::LoadClear{{0.5, 0.25, 0.125, 1}}, true});
    gpu::RenderPass pass = gpu::begin_render_pass(enc, d);
    gpu::pass_end(pass);
    const gpu::CommandBuffer cb = gpu::encoder_finish(enc);
    gpu::queue_submit(ctx.device, std::span(&cb, 1));
  }
  gpu::LoadOp load = gpu::LoadKeep{};
  if (clear) load = gpu::LoadClear{*clear};
  gpu::LoadOp probe = load;
  taken = start_from_cover(r.cover, r.format, probe) == 1;
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "frame");
  render_frame_to_target(r, enc, t.view, load, std::nullopt);
  gpu_submit_frame(r, ctx, enc);
  Result<std::vector<uint8_t>> px = offscreen_read_pixels(ctx, t);
  return px.ok() ? *px : std::vector<uint8_t>{};
}

TEST(GpuCoverClear, AFrameStartedFromItsCoverReadsBackAsTheCoverDrawn) {
  ZARN_NEED_GPU(ctx);
  // Drawn over the cover: the clear must hold the cover's colour under it too.
  const Instance over = box({5, 3, 9, 7}, {0.4f, 0.05f, 0.05f, 0.5f});
  const Instance nothing = box({0, 0, 1, 1}, {0, 0, 0, 0});
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    bool taken = false, taken_after = true;
    const std::vector<uint8_t> first = frame(*ctx, {c.cover, over}, c.clear, taken);
    const std::vector<uint8_t> drawn = frame(*ctx, {nothing, c.cover, over}, c.clear, taken_after);
    EXPECT_EQ(taken, c.taken);
    EXPECT_FALSE(taken_after);
    ASSERT_EQ(first.size(), size_t(kW * kH * 4));
    EXPECT_EQ(first, drawn);
  }
}

TEST(CoverClear, NoCoverInATargetThatEncodesSrgbOrWithoutRecords) {
  const std::optional<Vec4> cover = cover_fill(std::vector<Instance>{box({0, 0, kW, kH}, {0, 0, 0, 1})}, kW, kH);
  ASSERT_TRUE(cover);
  gpu::LoadOp load = gpu::LoadClear{};
  EXPECT_EQ(start_from_cover(cover, gpu::TextureFormat::Bgra8UnormSrgb, load), 0u);
  EXPECT_EQ(std::get<gpu::LoadClear>(load).color.a, 0.0);
  EXPECT_EQ(start_from_cover(cover, gpu::TextureFormat::Bgra8Unorm, load), 1u);
  EXPECT_EQ(std::get<gpu::LoadClear>(load).color.a, 1.0);
  EXPECT_FALSE(cover_fill({}, kW, kH));
}

}  // namespace
}  // namespace zarn::render::gpu_cover_clear_test
