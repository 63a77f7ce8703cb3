#pragma once
// Render pipelines linked from a library of each shader stage, on a device that has them: the
// vertex stage and each fragment stage are compiled once for every pipeline that uses them,
// whatever the pipelines' target formats, blending and vertex input.
#include <optional>

#include "zarn/src/gpu/objects.h"

namespace zarn::gpu {

struct LinkedStages {
  ShaderModuleObj& vertex_module;
  ShaderModuleObj& fragment_module;
  const PipelineLayout& layout;
};

// Makes out.pipeline from `whole` (a pipeline's full create info for dynamic rendering: its
// vertex stage first, then its fragment stage) through the stages' libraries. Nothing where
// the device has no libraries or refused one: the caller makes the whole pipeline.
std::optional<VkResult> create_linked_pipeline(const Device& device, const VkGraphicsPipelineCreateInfo& whole,
                                               const LinkedStages& stages, RenderPipelineObj& out);

}  // namespace zarn::gpu
