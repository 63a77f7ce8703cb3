#pragma once
// The pipeline sets of layer scopes, made inside GPU error scopes the first time a frame needs
// them. A set the GPU refuses logs one line, drops what it made and stays failed, so the frames
// that follow draw without its feature instead of asking again.
#include "zarn/src/gpu/context.h"
#include "zarn/src/render/renderer.h"

namespace zarn::render {

// Whether the set's pipelines exist, making them when the set was never asked for.
bool layer_pipelines_ready(Renderer& r, const gpu::GpuContext& ctx, LayerPipelineSet set);

// What a frame loses when the set was refused: the words of the "a pipeline the GPU refused" line.
const char* layer_pipelines_consequence(LayerPipelineSet set);

}  // namespace zarn::render
