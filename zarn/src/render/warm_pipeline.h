#pragma once
// An uber pipeline for a format a later frame is likely to want, made on a worker so that the
// frame that first wants it does not wait for the driver's compiler.
#include <future>

#include "zarn/src/gpu/pipeline.h"

namespace zarn::render {

struct WarmPipeline {
  gpu::TextureFormat format = gpu::TextureFormat::Undefined;
  // What it was made from: a renderer that has changed either since makes its own.
  gpu::ShaderModule module;
  gpu::PipelineLayout layout;
  std::future<gpu::RenderPipeline> made;
};

}  // namespace zarn::render
