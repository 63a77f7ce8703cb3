#pragma once
// Drawing the uploaded Instance stream into a pass, and the frame's upload of records and Globals.
#include <span>

#include "zarn/src/gpu/encoder.h"
#include "zarn/src/render/renderer.h"

namespace zarn::render {

// Uploads the whole stream for this frame through the belt and writes Globals when the
// viewport or the sRGB flag changed since they were last written.
void renderer_upload_frame(Renderer& r, const gpu::GpuContext& ctx, std::span<const Instance> instances,
                           uint32_t viewport_width, uint32_t viewport_height);

// Uploads still pending go out first, in their own submission.
void renderer_flush_pending(Renderer& r);

// Draws instances [start, end) into an open pass whose target has `format`.
void draw_range(Renderer& r, gpu::RenderPass& pass, gpu::TextureFormat format, uint32_t start, uint32_t end);

// Encodes the "frame" pass on `target`, cleared to a premultiplied colour, with every instance.
void render_frame_clear(Renderer& r, gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                        const float clear[4]);

// Puts what is still pending on the belt into the encoder, then submits it.
uint64_t gpu_submit_frame(Renderer& r, const gpu::GpuContext& ctx, gpu::CommandEncoder& encoder);

}  // namespace zarn::render
