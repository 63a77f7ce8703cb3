#pragma once
// Pipelines made aside, each on a thread of its own.
#include "zarn/src/gpu/descriptors.h"
#include "zarn/src/gpu/handles.h"

namespace zarn::render {

// Makes the pipeline at a lower priority than the thread that draws: on a machine of few cores
// the window's turns and a first frame painted on the CPU come before pipelines made ahead.
// For a thread that makes nothing else afterwards.
gpu::RenderPipeline create_pipeline_aside(const gpu::Device& device, const gpu::RenderPipelineDescriptor& desc);

}  // namespace zarn::render
