/*
 * Fills in one render pipeline descriptor for a full-target pass and has the device build it, with
 * both stages taken from the same module.
 */
#include "zarn/src/render/pass_pipeline.h"

#include <optional>
#include <utility>

#include "zarn/src/gpu/pipeline.h"

namespace zarn::render {

gpu::RenderPipeline create_pass_pipeline(const gpu::GpuContext& ctx, const char* label,
                                         const gpu::PipelineLayout& layout, const gpu::ShaderModule& module,
                                         const char* fragment_entry, gpu::TextureFormat format,
                                         std::vector<gpu::PipelineConstant> constants) {
  gpu::RenderPipelineDescriptor d;
  d.label = label;
  d.layout = layout;
  d.vertex.module = module;
  d.vertex.entry_point = "vs";
  d.topology = gpu::PrimitiveTopology::TriangleList;
  gpu::FragmentState f;
  f.module = module;
  f.entry_point = fragment_entry;
  // The constants reach the fragment stage alone; "vs" is built without them.
  f.constants = std::move(constants);
  // Having no blend state, a fragment replaces what the target held, in every channel.
  f.targets.push_back(gpu::ColorTargetState{format, std::nullopt, gpu::kWriteAll});
  d.fragment = std::move(f);
  return gpu::create_render_pipeline(ctx.device, d);
}

}  // namespace zarn::render
