/*
 * Builds a pipeline on the calling thread after lowering that thread's priority.
 */
#include "zarn/src/render/pipeline_aside.h"

#include "zarn-base/src/thread_priority.h"
#include "zarn/src/gpu/pipeline.h"
#include "zarn/src/image/background_spawn.h"

namespace zarn::render {

gpu::RenderPipeline create_pipeline_aside(const gpu::Device& device, const gpu::RenderPipelineDescriptor& desc) {
  // Nothing raises the priority again before the return.
  lower_current_thread_priority(kBackgroundNice);
  return gpu::create_render_pipeline(device, desc);
}

}  // namespace zarn::render
