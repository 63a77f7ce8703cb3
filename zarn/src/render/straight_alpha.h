#pragma once
// Converting a premultiplied frame to straight alpha: the frame is drawn into a "premultiplied
// composition" texture, and one pass divides each texel's colour by its alpha into the
// destination (a surface that composites straight alpha, or an offscreen target to read back).
#include <cstdint>

#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/pipeline.h"
#include "zarn/src/gpu/resources.h"

namespace zarn::render {

struct StraightAlphaTarget {
  gpu::Texture texture;  // "premultiplied composition", at least 1 × 1
  gpu::TextureView view;
  gpu::BindGroup bind_group;  // "alpha source"
};

struct StraightAlpha {
  gpu::ShaderModule shader;  // "straight alpha"
  gpu::BindGroupLayout layout;
  gpu::PipelineLayout pipeline_layout;
  gpu::RenderPipeline pipeline;
  StraightAlphaTarget target;
  gpu::TextureFormat format = gpu::TextureFormat::Undefined;
};

StraightAlpha build_straight_alpha_pipeline(const gpu::GpuContext& ctx, gpu::TextureFormat format, uint32_t width,
                                            uint32_t height);
StraightAlphaTarget straight_alpha_target(const gpu::GpuContext& ctx, const gpu::BindGroupLayout& layout,
                                          gpu::TextureFormat format, uint32_t width, uint32_t height);
// A new composition target only when the drawn size changes.
void straight_alpha_resize(StraightAlpha& s, const gpu::GpuContext& ctx, uint32_t width, uint32_t height);
// The conversion pass into `destination`, cleared to transparent first.
void encode_straight_alpha_pass(const StraightAlpha& s, gpu::CommandEncoder& encoder, const gpu::TextureView& destination);

}  // namespace zarn::render
