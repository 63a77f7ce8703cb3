/*
 * Builds and runs a single full-target pass that turns a premultiplied picture into straight
 * alpha. The frame is first drawn into the target's texture; encode_straight_alpha_pass then reads
 * that texture through its bind group and writes the destination. The shader, layouts and pipeline
 * live as long as the StraightAlpha, while the target is replaced on a change of size. The
 * conversion has to be encoded after the passes that fill the target.
 */
#include "zarn/src/render/straight_alpha.h"

#include "zarn/src/render/renderer.h"

namespace zarn::render {

namespace {
const uint32_t kStraightVert[] =
#include "straight_alpha.vert.inc"
    ;
const uint32_t kStraightFrag[] =
#include "straight_alpha.frag.inc"
    ;
}  // namespace

// Both the first build and a resize come through here, so `layout` must be the one the pipeline
// layout was made from.
StraightAlphaTarget straight_alpha_target(const gpu::GpuContext& ctx, const gpu::BindGroupLayout& layout,
                                          gpu::TextureFormat format, uint32_t width, uint32_t height) {
  StraightAlphaTarget t;
  t.texture = gpu::create_texture(
      ctx.device, gpu::TextureDescriptor{"premultiplied composition", texture_side(width), texture_side(height), 1, 1, 1,
                                         format,
                                         gpu::kTextureCopySrc | gpu::kTextureBinding | gpu::kTextureRenderAttachment});
  t.view = gpu::create_view(t.texture);
  gpu::BindGroupDescriptor d;
  d.label = "alpha source";
  d.layout = layout;
  d.entries.push_back({0, t.view});
  t.bind_group = gpu::create_bind_group(ctx.device, d);
  return t;
}

StraightAlpha build_straight_alpha_pipeline(const gpu::GpuContext& ctx, gpu::TextureFormat format, uint32_t width,
                                            uint32_t height) {
  StraightAlpha s;
  // Kept so that a resize makes its new target in the format the pipeline was built for.
  s.format = format;
  gpu::ShaderModuleDescriptor sm;
  sm.label = "straight alpha";
  sm.entries.push_back({"vs", gpu::kStageVertex, kStraightVert});
  sm.entries.push_back({"fs", gpu::kStageFragment, kStraightFrag});
  s.shader = gpu::create_shader_module(ctx.device, sm);
  gpu::BindGroupLayoutDescriptor ld;
  ld.label = "alpha source";
  // The layout has no sampler: the fragment stage reads the target unfiltered.
  ld.entries.push_back({0, gpu::kStageFragment, gpu::TextureBindingLayout{gpu::TextureSampleType::UnfilterableFloat, false}});
  s.layout = gpu::create_bind_group_layout(ctx.device, ld);
  s.pipeline_layout = gpu::create_pipeline_layout(ctx.device, gpu::PipelineLayoutDescriptor{"alpha conversion", {s.layout}});
  gpu::RenderPipelineDescriptor d;
  d.label = "straight alpha";
  d.layout = s.pipeline_layout;
  d.vertex.module = s.shader;
  d.vertex.entry_point = "vs";
  d.topology = gpu::PrimitiveTopology::TriangleList;
  gpu::FragmentState f;
  f.module = s.shader;
  f.entry_point = "fs";
  // Without a blend state the converted texel replaces what the destination holds. `format` serves
  // the target and the destination alike.
  f.targets.push_back(gpu::ColorTargetState{format, std::nullopt, gpu::kWriteAll});
  d.fragment = std::move(f);
  s.pipeline = gpu::create_render_pipeline(ctx.device, d);
  s.target = straight_alpha_target(ctx, s.layout, format, width, height);
  return s;
}

void straight_alpha_resize(StraightAlpha& s, const gpu::GpuContext& ctx, uint32_t width, uint32_t height) {
  const gpu::TextureDescriptor& now = gpu::texture_descriptor(s.target.texture);
  // The clamped sides are compared: a 0 × 0 request against a 1 × 1 target changes nothing, where
  // the raw sides would rebuild it on each call.
  if (now.width == texture_side(width) && now.height == texture_side(height)) return;
  // The old view goes with the old target, so take s.target.view again after a resize.
  s.target = straight_alpha_target(ctx, s.layout, s.format, width, height);
}

void encode_straight_alpha_pass(const StraightAlpha& s, gpu::CommandEncoder& encoder, const gpu::TextureView& destination) {
  gpu::RenderPassDescriptor d;
  d.label = "straight alpha";
  d.color_attachments.push_back({destination, gpu::LoadClear{{0, 0, 0, 0}}, true});
  gpu::RenderPass pass = gpu::begin_render_pass(encoder, d);
  gpu::pass_set_pipeline(pass, s.pipeline);
  gpu::pass_set_bind_group(pass, 0, s.target.bind_group);
  gpu::pass_draw(pass, 3, 1, 0, 0);
  gpu::pass_end(pass);
}

}  // namespace zarn::render
