#pragma once
// One frame of instances drawn by the GPU renderer into an RGBA 8-bit offscreen target and
// read back, for the tests that look at what the device draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/render/renderer.h"

namespace zarn::render::testing {

struct Rendered {
  std::vector<uint8_t> px;  // R, G, B, A rows, top first
  uint32_t w = 0, h = 0;
  const uint8_t* at(uint32_t x, uint32_t y) const { return px.data() + (size_t{y} * w + x) * 4; }
};

// A record of `kind` over `rect` in `fill`, unclipped, at exponent or opacity 1.
inline Instance record(InstanceKind kind, Vec4 rect, Vec4 fill) {
  Instance i;
  i.rect = rect;
  i.fill = fill;
  i.params = {0, float(uint8_t(kind)), 0, 1};
  i.clip = kUnboundedClip;
  return i;
}

// Prepares `stream` on `r`, draws it over a clear of `clear` into `target` and reads it back.
inline std::vector<uint8_t> draw_into(Renderer& r, gpu::GpuContext& ctx, GlyphState& glyphs,
                                      const std::vector<Instance>& stream, OffscreenTarget& target,
                                      const float clear[4]) {
  renderer_prepare(r, ctx, glyphs, stream, target.width, target.height);
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "frame");
  render_frame_clear(r, enc, target.view, clear);
  gpu_submit_frame(r, ctx, enc);
  Result<std::vector<uint8_t>> px = offscreen_read_pixels(ctx, target);
  EXPECT_TRUE(px.ok());
  return px.ok() ? *px : std::vector<uint8_t>(size_t{target.width} * target.height * 4);
}

// Draws `stream` over a clear of `clear` (premultiplied, linear) with linear_blend off;
// `prepare` may fill the renderer's atlases (and set the flag) before the frame. `glyphs`, when
// given, is the text state the frame is prepared with (its outline records, its text mode).
// `ahead`: the renderer is made as a window's, its pipelines still on their workers.
inline Rendered render_frame(gpu::GpuContext& ctx, const std::vector<Instance>& stream, uint32_t w, uint32_t h,
                             const std::function<void(Renderer&)>& prepare = {},
                             const float clear[4] = nullptr, GlyphState* glyphs = nullptr, bool ahead = false) {
  // With outline records the outline variant is built first: taking it later makes new atlas
  // textures, which would lose what `prepare` put in them.
  Renderer r = ahead ? renderer_new_ahead(ctx, gpu::TextureFormat::Rgba8Unorm)
                     : renderer_new(ctx, gpu::TextureFormat::Rgba8Unorm, glyphs && glyphs->atlas.outlines.used >= 2);
  r.linear_blend = false;
  if (prepare) prepare(r);
  OffscreenTarget target = offscreen_target_new(ctx, w, h, gpu::TextureFormat::Rgba8Unorm);
  GlyphState own;
  const float transparent[4] = {0, 0, 0, 0};
  return Rendered{draw_into(r, ctx, glyphs ? *glyphs : own, stream, target, clear ? clear : transparent), w, h};
}

}  // namespace zarn::render::testing
