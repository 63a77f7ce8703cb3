#pragma once
// Encoding a prepared frame: the "frame" pass on a target with every instance, drawn batch by
// batch, and the frame's submission with the uploads still on the belt.
#include <cstdint>
#include <optional>

#include "zarn/src/gpu/encoder.h"
#include "zarn/src/render/renderer.h"

namespace zarn::render {

// Draws instances [start, end) into an open pass whose target has `format`. An empty range
// that ends at the last instance still flushes the pending uploads.
void draw_range(Renderer& r, gpu::RenderPass& pass, gpu::TextureFormat format, uint32_t start, uint32_t end);

// The "frame" pass on `target` (of the renderer's current format) with the frame prepared last.
void render_frame_to_target(Renderer& r, gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                            const gpu::LoadOp& load, const std::optional<gpu::TimestampWrites>& timestamps);

// The same, cleared to a premultiplied colour and without timestamps.
void render_frame_clear(Renderer& r, gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                        const float clear[4]);

// Flushes pending work and puts what is still on the belt into the encoder, for an encoder
// several renderers draw into.
void renderer_encode_uploads(Renderer& r, gpu::CommandEncoder& encoder);
// Flushes pending work, puts what is still on the belt into the encoder and submits it.
// Answers the submission's serial (0 when nothing was submitted).
uint64_t gpu_submit_frame(Renderer& r, const gpu::GpuContext& ctx, gpu::CommandEncoder& encoder);

}  // namespace zarn::render
