#include "zarn/src/render/pass.h"

#include "zarn/src/gpu/device.h"
#include "zarn/src/render/upload.h"

namespace zarn::render {

namespace {
staging::StagingBelt& belt_of(Renderer& r, const gpu::GpuContext& ctx) {
  if (!r.belt) r.belt = staging_belt_for(ctx);
  return *r.belt;
}
}  // namespace

void renderer_upload_frame(Renderer& r, const gpu::GpuContext& ctx, std::span<const Instance> instances,
                           uint32_t viewport_width, uint32_t viewport_height) {
  staging::StagingBelt& belt = belt_of(r, ctx);
  grow_instance_buffer(r, ctx, instances.size());
  if (!instances.empty())
    staging::staging_write_buffer(belt, r.instances, 0, instances.data(), instances.size_bytes());
  r.instance_count = static_cast<uint32_t>(instances.size());
  const std::array<uint32_t, 2> viewport = {viewport_width, viewport_height};
  const uint8_t flag = r.srgb_blend ? 1 : 0;
  if (r.written_viewport != viewport || r.written_flag != flag) {
    Globals g;
    g.viewport[0] = static_cast<float>(viewport_width);
    g.viewport[1] = static_cast<float>(viewport_height);
    g.flags[0] = r.srgb_blend ? 1.0f : 0.0f;
    staging::staging_write_buffer(belt, r.globals, 0, &g, sizeof g);
    r.written_viewport = viewport;
    r.written_flag = flag;
  }
}

void renderer_flush_pending(Renderer& r) {
  if (r.belt) staging::staging_flush(*r.belt);
}

void draw_range(Renderer& r, gpu::RenderPass& pass, gpu::TextureFormat format, uint32_t start, uint32_t end) {
  if (start >= end && end != r.instance_count) return;
  renderer_flush_pending(r);
  if (start >= end) return;
  gpu::pass_set_pipeline(pass, uber_pipeline_for(r, format));
  gpu::pass_set_bind_group(pass, 0, r.bind_group);
  gpu::pass_set_vertex_buffer(pass, 0, r.instances);
  gpu::pass_draw(pass, 4, end - start, 0, start);
}

void render_frame_clear(Renderer& r, gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                        const float clear[4]) {
  gpu::RenderPassDescriptor d;
  d.label = "frame";
  d.color_attachments.push_back({target, gpu::LoadClear{{clear[0], clear[1], clear[2], clear[3]}}, true});
  gpu::RenderPass pass = gpu::begin_render_pass(encoder, d);
  draw_range(r, pass, r.format, 0, r.instance_count);
  gpu::pass_end(pass);
}

uint64_t gpu_submit_frame(Renderer& r, const gpu::GpuContext& ctx, gpu::CommandEncoder& encoder) {
  if (r.belt && r.belt->has_pending->load()) staging::staging_finish_into(*r.belt, staging_encoder(encoder));
  gpu::CommandBuffer cb = gpu::encoder_finish(encoder);
  return gpu::queue_submit(ctx.device, std::span<const gpu::CommandBuffer>(&cb, 1));
}

}  // namespace zarn::render
