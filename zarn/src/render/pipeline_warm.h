#pragma once
// Pipelines made ahead of their first use. A window starts them once its first frame is on the
// screen; the frame that first draws a layer then takes the one made for the layers' format.
#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/pipeline.h"

namespace zarn::render {

struct Renderer;

// Starts making the layer format's uber pipeline on a worker, unless it exists or is on its way.
void renderer_warm_layer_pipelines(Renderer& r, const gpu::GpuContext& ctx);
// What a window starts once its first frame is on the screen: the layers' pipeline and, on a CPU
// device, the kinds' pipelines that pictures and a first pop-up want.
void renderer_warm_after_first_frame(Renderer& r, const gpu::GpuContext& ctx);

// As soon as the window's uber pipeline made ahead is there, and without waiting for it, draws
// once through it into a pixel aside: on a CPU device the driver then compiles the triangle
// set-up that the kinds' pipelines share (every one but text's) while the first frame is still
// being built, not once its first box is drawn. Once per renderer; marks "frame.first.set_up_drawn".
void renderer_warm_set_up(Renderer& r, const gpu::GpuContext& ctx);

// Before a window's first frame is built, draws aside, as below but without waiting, the kinds
// of kWarmDrawKinds that nearly every first frame draws: the driver compiles their draw-time
// code while the frame is built, not after it is submitted. Marks "frame.first.warm_drawn".
void renderer_warm_first_draws(Renderer& r, const gpu::GpuContext& ctx);

// Once a frame has prepared the renderer, draws each of kWarmDrawKinds that no frame has drawn yet
// once into a small target of the window's format and the layers', where the renderer has one
// for them, and waits: a CPU device's driver then compiles their draw-time code now and not in
// the frame of a first pop-up. A window calls it when it first has nothing to draw. Nothing on
// a renderer that draws every kind through one pipeline.
void renderer_warm_draws(Renderer& r, const gpu::GpuContext& ctx);

// The pipeline made ahead for `format` from the renderer's current module and layout, waiting
// for its worker if need be; null when there is none or the device refused it.
gpu::RenderPipeline take_warm_pipeline(Renderer& r, gpu::TextureFormat format);

}  // namespace zarn::render
