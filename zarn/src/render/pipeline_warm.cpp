#include "zarn/src/render/pipeline_warm.h"

#include <algorithm>

#include "zarn/src/render/kind_pipelines.h"
#include "zarn/src/render/layers.h"
#include "zarn/src/render/renderer.h"

namespace zarn::render {

void renderer_warm_layer_pipelines(Renderer& r, const gpu::GpuContext& ctx) {
  const gpu::TextureFormat format = kLayerFormat;
  if (r.format == format || !r.shader || !r.pipeline_layout) return;
  for (const auto& [f, p] : r.pipeline_cache)
    if (f == format) return;
  for (const WarmPipeline& w : r.warm)
    if (w.format == format) return;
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
