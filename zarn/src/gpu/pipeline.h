#pragma once
// Bind groups, layouts, shader modules and render pipelines.
#include "zarn/src/gpu/handles.h"

namespace zarn::gpu {

BindGroupLayout create_bind_group_layout(const Device& device, const BindGroupLayoutDescriptor& desc);
BindGroup create_bind_group(const Device& device, const BindGroupDescriptor& desc);
PipelineLayout create_pipeline_layout(const Device& device, const PipelineLayoutDescriptor& desc);
ShaderModule create_shader_module(const Device& device, const ShaderModuleDescriptor& desc);
RenderPipeline create_render_pipeline(const Device& device, const RenderPipelineDescriptor& desc);
// What a pipeline that create_render_pipeline made was made from, and on which device.
const RenderPipelineDescriptor& render_pipeline_descriptor(const RenderPipeline& pipeline);
const Device& render_pipeline_device(const RenderPipeline& pipeline);
// False for a pipeline the device refused.
bool render_pipeline_valid(const RenderPipeline& pipeline);

}  // namespace zarn::gpu
