#pragma once
// The staging belt over the GPU layer: chunks are mapped buffers, copies go into encoders.
#include "zarn-staging/src/lib/staging_belt.h"
#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/resources.h"

namespace zarn::render {

staging::StagingGpu staging_gpu(const gpu::GpuContext& ctx);
staging::StagingBelt staging_belt_for(const gpu::GpuContext& ctx);

inline staging::Handle staging_handle(const gpu::Buffer& b) { return b; }
// A texture's mip 0 as a destination of whole rows.
staging::StagingTexture staging_texture(const gpu::Texture& t);
// An encoder of the layer as the belt holds it.
staging::Handle staging_encoder(gpu::CommandEncoder& enc);

}  // namespace zarn::render
