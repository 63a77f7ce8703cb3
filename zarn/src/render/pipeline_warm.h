#pragma once
// Pipelines made ahead of their first use. A window starts them once its first frame is on the
// screen; the frame that first draws a layer then takes the one made for the layers' format.
#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/pipeline.h"

namespace zarn::render {

struct Renderer;

// Starts making the layer format's uber pipeline on a worker, unless it exists or is on its way.
void renderer_warm_layer_base(Renderer& r, const gpu::GpuContext& ctx);
// The same, and on a CPU device the pipelines of the kinds a first pop-up or fading layer
// draws in that format.
void renderer_warm_layer_pipelines(Renderer& r, const gpu::GpuContext& ctx);

// The pipeline made ahead for `format` from the renderer's current module and layout, waiting
// for its worker if need be; null when there is none or the device refused it.
gpu::RenderPipeline take_warm_pipeline(Renderer& r, gpu::TextureFormat format);

}  // namespace zarn::render
