/*
 * Turns queued glyph boxes into instances and draws them into the atlas pages. Queuing writes the
 * instances through the belt and leaves page ranges in r.pending_fill; encoding takes these ranges
 * and draws them, either on the caller's encoder or, through run_atlas_fill, on one submitted at
 * once. The ranges are handed over under a lock, and taking them empties the slot, so a fill is
 * drawn once.
 */
#include "zarn/src/render/fill.h"

#include <vector>

#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/render/upload.h"

namespace zarn::render {

Instance fill_instance(const FillItem& it) {
  Instance i;
  const float x = float(it.x), y = float(it.y);
  // A box at x 10, 8 wide, becomes a rectangle at 9, 10 wide: one texel more on each side.
  i.rect = Vec4{x - 1, y - 1, float(it.w) + 2, float(it.h) + 2};
  i.radii = Vec4{x + it.pen_x, y + it.pen_y, it.scale, 1.0f};
  i.fill = Vec4{1, 1, 1, 1};
  i.border = Vec4{float(it.record), float(it.hint), it.radius, float(it.mode)};
  i.params = Vec4{0, 2, 0, -1};
  i.clip = Vec4{-1000000, -1000000, 1000000, 1000000};
  return i;
}

void queue_atlas_fills(Renderer& r, const gpu::GpuContext& ctx, const staging::StagingBelt& belt, GlyphAtlas& atlas) {
  if (r.text_mode != TextMode::Windfoil) return;
  // Queues of pages without a texture stay queued (and their glyphs pending).
  std::vector<FillJob> jobs = take_pending_atlas_fills(atlas, FillTake::Gpu, atlas.extra.size());
  std::erase_if(jobs, [](const FillJob& j) { return j.items.empty(); });
  // Returning here leaves a fill pending from before as it is.
  if (jobs.empty()) return;
  // The instance buffer is written from offset 0 again below and the ranges are replaced, so the
  // earlier fill must be submitted first.
  run_atlas_fill(r);
  WindfoilState& w = *r.windfoil;
  std::vector<Instance> instances;
  std::vector<FillRange> ranges;
  for (const FillJob& job : jobs) {
    const uint32_t first = uint32_t(instances.size());
    for (const FillItem& it : job.items) instances.push_back(fill_instance(it));
    ranges.push_back(FillRange{job.page, first, uint32_t(instances.size())});
  }
  if (instances.size() > w.fill_capacity) {
    w.fill_capacity = instance_capacity_for(w.fill_capacity, instances.size());
    w.fill_instances = gpu::create_buffer(ctx.device, gpu::BufferDescriptor{"instances", w.fill_capacity * sizeof(Instance),
                                                                            gpu::kBufferVertex | gpu::kBufferCopyDst, false});
  }
  staging::staging_write_buffer(belt, w.fill_instances, 0, instances.data(), instances.size() * sizeof(Instance));
  std::lock_guard guard(r.pending_fill->lock);
  r.pending_fill->ranges = std::move(ranges);
  r.pending_fill->device = ctx.device;
}

void encode_atlas_fill(Renderer& r, gpu::CommandEncoder& encoder) {
  // The draws below read instances that the belt may still have to copy, so its copies go in
  // first.
  if (r.belt && r.belt->has_pending->load()) staging::staging_finish_into(*r.belt, staging_encoder(encoder));
  std::optional<std::vector<FillRange>> ranges;
  {
    std::lock_guard guard(r.pending_fill->lock);
    ranges = std::exchange(r.pending_fill->ranges, std::nullopt);
  }
  if (!ranges || r.text_mode != TextMode::Windfoil) return;
  const WindfoilState& w = *r.windfoil;
  for (const FillRange& range : *ranges) {
    const gpu::Texture* target = nullptr;
    if (range.page == 0) {
      target = &r.glyph_atlas;
    } else if (range.page <= r.page_textures.size()) {
      // Page 0 is the main atlas, so page 3 is page_textures[2].
      target = &r.page_textures[range.page - 1].texture;
    }
    if (!target || !*target || range.first >= range.end) continue;
    gpu::RenderPassDescriptor d;
    d.label = "atlas fill";
    // Loading keeps the glyphs that earlier fills left on the page.
    d.color_attachments.push_back({gpu::create_view(*target), gpu::LoadKeep{}, true});
    gpu::RenderPass pass = gpu::begin_render_pass(encoder, d);
    gpu::pass_set_pipeline(pass, w.fill_pipeline);
    gpu::pass_set_bind_group(pass, 0, w.fill_bind_group);
    gpu::pass_set_vertex_buffer(pass, 0, w.fill_instances);
    gpu::pass_draw(pass, 4, range.end - range.first, 0, range.first);
    gpu::pass_end(pass);
  }
}

void run_atlas_fill(Renderer& r) {
  gpu::Device device;
  {
    // The lock is let go before encode_atlas_fill, which takes it again.
    std::lock_guard guard(r.pending_fill->lock);
    if (!r.pending_fill->ranges) return;
    device = r.pending_fill->device;
  }
  gpu::CommandEncoder encoder = gpu::create_command_encoder(device, "atlas fill");
  encode_atlas_fill(r, encoder);
  gpu::CommandBuffer cb = gpu::encoder_finish(encoder);
  gpu::queue_submit(device, std::span<const gpu::CommandBuffer>(&cb, 1));
}

}  // namespace zarn::render
