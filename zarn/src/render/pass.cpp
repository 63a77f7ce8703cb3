/*
 * Encodes the prepared frame into the caller's encoder and, for a single renderer, submits it.
 * Layer targets are drawn first, then the frame pass opens on the target and draw_range hands its
 * instances to the layer code. Uploads queued by the preparation have to reach the GPU ahead of
 * the draws that read them, so draw_range flushes them before drawing, and what is left on the
 * belt goes into the encoder before that is finished.
 */
#include "zarn/src/render/pass.h"

#include <algorithm>

#include "zarn/src/gpu/device.h"
#include "zarn/src/render/cover_clear.h"
#include "zarn/src/render/layers.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/render/surfaces.h"
#include "zarn/src/render/upload.h"

namespace zarn::render {

void draw_range(Renderer& r, gpu::RenderPass& pass, gpu::TextureFormat format, uint32_t start, uint32_t end) {
  // With ten instances, [4, 4) leaves here untouched, while [10, 10) goes on to the flush and
  // stops at the second test.
  if (start >= end && end != r.instance_count) return;
  renderer_flush_pending(r);
  if (start >= end) return;
  RangeTarget window;
  window.format = format;
  window.size[0] = r.layers.viewport[0];
  window.size[1] = r.layers.viewport[1];
  window.scissor[2] = window.size[0];
  window.scissor[3] = window.size[1];
  draw_range_layers(r, pass, window, start, end);
}

void render_frame_to_target(Renderer& r, gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                            const gpu::LoadOp& load, const std::optional<gpu::TimestampWrites>& timestamps) {
  // Waits for a pipeline still being made on a worker, since both the layers and the frame pass
  // may draw through it.
  renderer_settle(r);
  // The layer targets are complete before the frame pass reads them.
  render_layer_scopes(r, encoder);
  gpu::RenderPassDescriptor d;
  d.label = "frame";
  d.color_attachments.push_back({target, load, true});
  // Runs before the pass begins, on the descriptor's own load operation. Should it answer
  // instance_count, draw_range gets an empty range that still flushes.
  const uint32_t first = start_from_cover(r.cover, r.format, d.color_attachments[0].load);
  // The frame pass writes both ends of the query pair; layer passes carry none. Without pairs
  // of the caller's, a surface that listens for its reports has the frame's pass timed.
  d.timestamps = timestamps;
  if (!d.timestamps && r.surfaces) d.timestamps = surface_renderer_frame_timestamps(*r.surfaces);
  gpu::RenderPass pass = gpu::begin_render_pass(encoder, d);
  draw_range(r, pass, r.format, first, r.instance_count);
  gpu::pass_end(pass);
}

void render_frame_clear(Renderer& r, gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                        const float clear[4]) {
  render_frame_to_target(r, encoder, target, gpu::LoadClear{{clear[0], clear[1], clear[2], clear[3]}}, std::nullopt);
}

void renderer_encode_uploads(Renderer& r, gpu::CommandEncoder& encoder) {
  renderer_flush_pending(r);
  // Asked after the flush, so that the encoder takes just what the flush left pending. A renderer
  // that has prepared nothing may have no belt yet.
  if (r.belt && r.belt->has_pending->load()) staging::staging_finish_into(*r.belt, staging_encoder(encoder));
}

uint64_t gpu_submit_frame(Renderer& r, const gpu::GpuContext& ctx, gpu::CommandEncoder& encoder) {
  // The uploads go in before encoder_finish, because a finished encoder records nothing more.
  renderer_encode_uploads(r, encoder);
  gpu::CommandBuffer cb = gpu::encoder_finish(encoder);
  const uint64_t serial = gpu::queue_submit(ctx.device, std::span<const gpu::CommandBuffer>(&cb, 1));
  if (r.surfaces) surface_renderer_submitted(*r.surfaces, ctx);
  return serial;
}

}  // namespace zarn::render
