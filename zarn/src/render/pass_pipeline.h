#pragma once
// The pipelines of the blur passes: one triangle over the whole target from the vertex stage
// "vs", no vertex buffers, written unblended into one colour target.
#include <vector>

#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/descriptors.h"

namespace zarn::render {

gpu::RenderPipeline create_pass_pipeline(const gpu::GpuContext& ctx, const char* label,
                                         const gpu::PipelineLayout& layout, const gpu::ShaderModule& module,
                                         const char* fragment_entry, gpu::TextureFormat format,
                                         std::vector<gpu::PipelineConstant> constants = {});

}  // namespace zarn::render
