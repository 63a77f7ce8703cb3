#pragma once
// An uber pipeline for a format a later frame is likely to want, made on a worker so that the
// frame that first wants it does not wait for the driver's compiler.
#include <cstdint>
#include <future>
#include <vector>

#include "zarn/src/gpu/descriptors.h"
#include "zarn/src/gpu/pipeline.h"

namespace zarn::render {

// A kind's pipeline started from the descriptor of a base that a worker still makes, filed
// beside the base once that is taken (kind_pipelines.h).
struct KindAhead {
  uint8_t kind = 0;
  std::shared_future<gpu::RenderPipeline> made;
};

struct WarmPipeline {
  gpu::TextureFormat format = gpu::TextureFormat::Undefined;
  // What it was made from: a renderer that has changed either since makes its own.
  gpu::ShaderModule module;
  gpu::PipelineLayout layout;
  std::future<gpu::RenderPipeline> made;
  gpu::RenderPipelineDescriptor desc;  // what the worker makes it from
  std::vector<KindAhead> kinds;        // started before it is made
};

}  // namespace zarn::render
