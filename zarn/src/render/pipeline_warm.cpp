#include "zarn/src/render/pipeline_warm.h"

#include <algorithm>

#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/render/kind_pipelines.h"
#include "zarn/src/render/kind_set.h"
#include "zarn/src/render/layers.h"
#include "zarn/src/render/renderer.h"

namespace zarn::render {

namespace {

// Whether the renderer has an uber pipeline for `format`, made or on a worker.
bool has_format(const Renderer& r, gpu::TextureFormat format) {
  if (format == r.format) return true;
  for (const auto& [f, p] : r.pipeline_cache)
    if (f == format) return true;
  for (const WarmPipeline& w : r.warm)
    if (w.format == format) return true;
  return false;
}

}  // namespace

void renderer_warm_layer_pipelines(Renderer& r, const gpu::GpuContext& ctx) {
  const gpu::TextureFormat format = kLayerFormat;
  if (has_format(r, format) || !r.shader || !r.pipeline_layout) return;
  gpu::RenderPipelineDescriptor d = uber_pipeline_descriptor(r, format);
  WarmPipeline w;
  w.format = format;
  w.module = r.shader;
  w.layout = r.pipeline_layout;
  w.desc = d;
  // A refusal is reported through the device's handler like any other; the frame that wants
  // the pipeline then makes it again under its own error scopes.
  w.made = std::async(std::launch::async, [device = ctx.device, d = std::move(d)] {
    return gpu::create_render_pipeline(device, d);
  });
  r.warm.push_back(std::move(w));
}

void renderer_warm_after_first_frame(Renderer& r, const gpu::GpuContext& ctx) {
  renderer_warm_layer_pipelines(r, ctx);
  kind_pipelines_start_rest(r, ctx.device);
}

void renderer_warm_draws(Renderer& r, const gpu::GpuContext& ctx) {
  if (!r.split_kinds || !r.instances || !r.bind_group || r.instance_count == 0) return;
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "warm draws");
  std::vector<gpu::Texture> targets;
  for (const gpu::TextureFormat format : {r.format, kLayerFormat}) {
    const uint32_t kinds = kWarmDrawKinds & ~kinds_drawn_in(r, format);
    if (kinds == 0 || !has_format(r, format)) continue;
    renderer_add_format(r, ctx, format);
    const gpu::RenderPipeline base = uber_pipeline_for(r, format);
    gpu::Texture& target = targets.emplace_back(gpu::create_texture(
        ctx.device, gpu::TextureDescriptor{"warm draw", 1, 1, 1, 1, 1, format, gpu::kTextureRenderAttachment}));
    gpu::RenderPassDescriptor d;
    d.label = "warm draw";
    d.color_attachments.push_back({gpu::create_view(target), gpu::LoadClear{{0, 0, 0, 0}}, true});
    gpu::RenderPass pass = gpu::begin_render_pass(enc, d);
    gpu::pass_set_viewport(pass, 0, 0, 1, 1);
    gpu::pass_set_scissor(pass, 0, 0, 1, 1);
    gpu::pass_set_vertex_buffer(pass, 0, r.instances);
    gpu::pass_set_bind_group(pass, 0, r.bind_group);
    // Whatever the first record is, each kind's pipeline draws it: what it covers of the one
    // pixel is thrown away with the target.
    for (uint8_t kind = 0; kind < 32; ++kind) {
      if (!(kinds & (uint32_t{1} << kind))) continue;
      gpu::pass_set_pipeline(pass, kind_pipeline(r, base, kind));
      gpu::pass_draw(pass, 4, 1, 0, 0);
      note_kind_drawn(r, format, kind);
    }
    gpu::pass_end(pass);
  }
  if (targets.empty()) return;
  gpu::CommandBuffer cb = gpu::encoder_finish(enc);
  gpu::queue_submit(ctx.device, std::span<const gpu::CommandBuffer>(&cb, 1));
  gpu::device_poll(ctx.device, true);
}

gpu::RenderPipeline take_warm_pipeline(Renderer& r, gpu::TextureFormat format) {
  auto it = std::find_if(r.warm.begin(), r.warm.end(), [&](const WarmPipeline& w) { return w.format == format; });
  if (it == r.warm.end()) return nullptr;
  gpu::RenderPipeline p = it->made.get();
  const bool current = it->module == r.shader && it->layout == r.pipeline_layout;
  std::vector<KindAhead> kinds = std::move(it->kinds);
  r.warm.erase(it);
  if (!current || !p || !gpu::render_pipeline_valid(p)) return nullptr;
  ++r.pipelines_created;
  kind_pipelines_file_ahead(r, p, kinds);
  return p;
}

}  // namespace zarn::render
