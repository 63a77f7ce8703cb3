#include "zarn/src/render/pass.h"

#include <algorithm>

#include "zarn/src/gpu/device.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/render/upload.h"

namespace zarn::render {

namespace {

void draw_batches(Renderer& r, gpu::RenderPass& pass, gpu::TextureFormat format, uint32_t start, uint32_t end) {
  // Subpixel text blends by channel in the window's own format.
  const bool subpixel = r.subpixel_in_use && format == r.format && r.subpixel_pipeline;
  gpu::pass_set_pipeline(pass, subpixel ? r.subpixel_pipeline : uber_pipeline_for(r, format));
  gpu::pass_set_vertex_buffer(pass, 0, r.instances);
  const auto& batches = r.draw_batches;
  auto it = std::upper_bound(batches.begin(), batches.end(), start,
                             [](uint32_t at, const DrawBatch& b) { return at < b.end; });
  for (; it != batches.end() && it->start < end; ++it) {
    const uint32_t a = std::max(start, it->start), b = std::min(end, it->end);
    gpu::pass_set_bind_group(pass, 0, batch_bind_group(r, *it));
    gpu::pass_draw(pass, 4, b - a, 0, a);
  }
}

}  // namespace

void draw_range(Renderer& r, gpu::RenderPass& pass, gpu::TextureFormat format, uint32_t start, uint32_t end) {
  if (start >= end && end != r.instance_count) return;
  renderer_flush_pending(r);
  if (start >= end) return;
  draw_batches(r, pass, format, start, end);
}

void render_frame_to_target(Renderer& r, gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                            const gpu::LoadOp& load, const std::optional<gpu::TimestampWrites>& timestamps) {
  gpu::RenderPassDescriptor d;
  d.label = "frame";
  d.color_attachments.push_back({target, load, true});
  // No layer pass comes first, so the frame pass writes both ends of the query pair.
  d.timestamps = timestamps;
  gpu::RenderPass pass = gpu::begin_render_pass(encoder, d);
  draw_range(r, pass, r.format, 0, r.instance_count);
  gpu::pass_end(pass);
}

void render_frame_clear(Renderer& r, gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                        const float clear[4]) {
  render_frame_to_target(r, encoder, target, gpu::LoadClear{{clear[0], clear[1], clear[2], clear[3]}}, std::nullopt);
}

uint64_t gpu_submit_frame(Renderer& r, const gpu::GpuContext& ctx, gpu::CommandEncoder& encoder) {
  renderer_flush_pending(r);
  if (r.belt && r.belt->has_pending->load()) staging::staging_finish_into(*r.belt, staging_encoder(encoder));
  gpu::CommandBuffer cb = gpu::encoder_finish(encoder);
  return gpu::queue_submit(ctx.device, std::span<const gpu::CommandBuffer>(&cb, 1));
}

}  // namespace zarn::render
