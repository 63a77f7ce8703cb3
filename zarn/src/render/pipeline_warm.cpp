#include "zarn/src/render/pipeline_warm.h"

#include <algorithm>
#include <chrono>
#include <future>

#include "zarn-base/src/trace_marks.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/render/kind_pipelines.h"
#include "zarn/src/render/kind_set.h"
#include "zarn/src/render/layers.h"
#include "zarn/src/render/pipeline_aside.h"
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
    return create_pipeline_aside(device, d);
  });
  r.warm.push_back(std::move(w));
}

void renderer_warm_after_first_frame(Renderer& r, const gpu::GpuContext& ctx) {
  renderer_warm_layer_pipelines(r, ctx);
  kind_pipelines_start_rest(r, ctx.device);
}

namespace {

using KindDraws = std::vector<std::pair<uint8_t, gpu::RenderPipeline>>;

// Records one draw through each pipeline into a new 1×1 target of `format`, which `targets`
// keeps until the draws are submitted. Whatever the first record is, each kind's pipeline
// draws it: what it covers of the one pixel is thrown away with the target.
void draw_into_pixel(Renderer& r, const gpu::Device& device, gpu::CommandEncoder& enc, gpu::TextureFormat format,
                     const KindDraws& draws, std::vector<gpu::Texture>& targets) {
  gpu::Texture& target = targets.emplace_back(gpu::create_texture(
      device, gpu::TextureDescriptor{"warm draw", 1, 1, 1, 1, 1, format, gpu::kTextureRenderAttachment}));
  gpu::RenderPassDescriptor d;
  d.label = "warm draw";
  d.color_attachments.push_back({gpu::create_view(target), gpu::LoadClear{{0, 0, 0, 0}}, true});
  gpu::RenderPass pass = gpu::begin_render_pass(enc, d);
  gpu::pass_set_viewport(pass, 0, 0, 1, 1);
  gpu::pass_set_scissor(pass, 0, 0, 1, 1);
  gpu::pass_set_vertex_buffer(pass, 0, r.instances);
  gpu::pass_set_bind_group(pass, 0, r.bind_group);
  for (const auto& [kind, pipeline] : draws) {
    gpu::pass_set_pipeline(pass, pipeline);
    gpu::pass_draw(pass, 4, 1, 0, 0);
    note_kind_drawn(r, format, kind);
  }
  gpu::pass_end(pass);
}

void submit(const gpu::Device& device, gpu::CommandEncoder& enc) {
  gpu::CommandBuffer cb = gpu::encoder_finish(enc);
  gpu::queue_submit(device, std::span<const gpu::CommandBuffer>(&cb, 1));
}

}  // namespace

void renderer_warm_set_up(Renderer& r, const gpu::GpuContext& ctx) {
  if (!r.split_kinds || r.set_up_drawn || !r.instances || !r.bind_group || !r.pipeline_ahead.valid()) return;
  if (r.pipeline_ahead.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  gpu::RenderPipeline base = r.pipeline_ahead.get();
  if (!base || !gpu::render_pipeline_valid(base)) return;
  r.set_up_drawn = true;
  // Drawn as no kind: it stands for none of the kinds' pipelines.
  const KindDraws draws{{uint8_t(InstanceKind::None), std::move(base)}};
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "warm draws");
  std::vector<gpu::Texture> targets;
  draw_into_pixel(r, ctx.device, enc, r.format, draws, targets);
  submit(ctx.device, enc);
  trace_mark("frame.first.set_up_drawn");
}

void renderer_warm_first_draws(Renderer& r, const gpu::GpuContext& ctx) {
  if (!r.split_kinds || !r.instances || !r.bind_group) return;
  // The kinds' pipelines still on their way beside the window's uber pipeline and the layers':
  // waited for here, but the renderer is left as it is, so that the frame still files them.
  std::vector<std::pair<gpu::TextureFormat, const std::vector<KindAhead>*>> ahead;
  if (r.pipeline_ahead.valid()) ahead.emplace_back(r.format, &r.pipeline_ahead_kinds);
  for (const WarmPipeline& w : r.warm)
    if (w.made.valid()) ahead.emplace_back(w.format, &w.kinds);
  std::vector<std::pair<gpu::TextureFormat, KindDraws>> all;
  for (const auto& [format, kinds] : ahead) {
    const uint32_t wanted = kWarmDrawKinds & kFirstFrameKinds & ~kinds_drawn_in(r, format);
    KindDraws draws;
    for (const KindAhead& k : *kinds) {
      if (!(wanted & (uint32_t{1} << k.kind))) continue;
      gpu::RenderPipeline p = k.made.get();
      if (p && gpu::render_pipeline_valid(p)) draws.emplace_back(k.kind, std::move(p));
    }
    if (!draws.empty()) all.emplace_back(format, std::move(draws));
  }
  if (all.empty()) return;
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "warm draws");
  std::vector<gpu::Texture> targets;
  for (const auto& [format, draws] : all) draw_into_pixel(r, ctx.device, enc, format, draws, targets);
  submit(ctx.device, enc);
  trace_mark("frame.first.warm_drawn");
}

void renderer_warm_draws(Renderer& r, const gpu::GpuContext& ctx) {
  if (!r.split_kinds || !r.instances || !r.bind_group || r.instance_count == 0 || r.pipelines_held) return;
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "warm draws");
  std::vector<gpu::Texture> targets;
  for (const gpu::TextureFormat format : {r.format, kLayerFormat}) {
    const uint32_t kinds = kWarmDrawKinds & ~kinds_drawn_in(r, format);
    if (kinds == 0 || !has_format(r, format)) continue;
    renderer_add_format(r, ctx, format);
    const gpu::RenderPipeline base = uber_pipeline_for(r, format);
    KindDraws draws;
    for (uint8_t kind = 0; kind < 32; ++kind)
      if (kinds & (uint32_t{1} << kind)) draws.emplace_back(kind, kind_pipeline(r, base, kind));
    draw_into_pixel(r, ctx.device, enc, format, draws, targets);
  }
  if (targets.empty()) return;
  submit(ctx.device, enc);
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
