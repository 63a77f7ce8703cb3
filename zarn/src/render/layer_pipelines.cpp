/*
 * Makes layer pipelines on demand and remembers per set whether that worked, so a frame can ask
 * again cheaply. layer_pipelines_ready runs make_set between pushing and popping error scopes,
 * then either marks the set ready or has drop_set clear what depends on it. The state lives in
 * r.layers.pipeline_sets, and a failed entry is never tried again here.
 */
#include "zarn/src/render/layer_pipelines.h"

#include <optional>
#include <string>

#include "zarn-base/src/log.h"
#include "zarn/src/gpu/pipeline.h"
#include "zarn/src/render/error_scopes.h"
#include "zarn/src/render/layer_blur.h"
#include "zarn/src/render/layers.h"

namespace zarn::render {

namespace {

bool valid(const gpu::RenderPipeline& p) { return p && gpu::render_pipeline_valid(p); }

// The pointer leads into r.pipeline_cache, so it must not be kept across a change to that list.
gpu::RenderPipeline* cached_pipeline(Renderer& r, gpu::TextureFormat format) {
  for (auto& [f, p] : r.pipeline_cache)
    if (f == format) return &p;
  return nullptr;
}

// Makes the set and answers whether everything it holds is a pipeline the device accepted.
bool make_set(Renderer& r, const gpu::GpuContext& ctx, LayerPipelineSet set) {
  LayerState& s = r.layers;
  switch (set) {
    case LayerPipelineSet::Isolated: {
      renderer_add_format(r, ctx, kLayerFormat);
      const gpu::RenderPipeline* layer = cached_pipeline(r, kLayerFormat);
      // When the window itself uses the layer format, the renderer's main pipeline serves and no
      // cache entry is needed.
      return (layer && valid(*layer)) || (r.format == kLayerFormat && valid(r.pipeline));
    }
    case LayerPipelineSet::PlusLighter:
      s.plus_lighter = create_plus_lighter_pipeline(r, ctx);
      // Recorded so that layer_pipelines_ready can tell when the shader module has been replaced.
      s.plus_lighter_module = r.shader;
      return valid(s.plus_lighter);
    case LayerPipelineSet::Gaussian: {
      ensure_gaussian_pipelines(r, ctx);
      bool ok = true;
      for (const gpu::RenderPipeline& p : s.gaussian) ok = ok && valid(p);
      return ok;
    }
  }
  return false;
}

void drop_set(Renderer& r, LayerPipelineSet set) {
  LayerState& s = r.layers;
  switch (set) {
    case LayerPipelineSet::Isolated:
      // Removes the refused pipeline so that a later lookup by format cannot find it; targets are
      // of no use without it.
      std::erase_if(r.pipeline_cache, [](const auto& e) { return e.first == kLayerFormat; });
      s.slots.clear();
      s.cached.clear();
      s.spare.clear();
      r.has_layer_targets = false;
      break;
    case LayerPipelineSet::PlusLighter:
      s.plus_lighter = nullptr;
      s.plus_lighter_module = nullptr;
      break;
    case LayerPipelineSet::Gaussian:
      for (gpu::RenderPipeline& p : s.gaussian) p = nullptr;
      // render_layer_scopes blurs only where these resources exist, so resetting them is what
      // turns the blur off, also for targets waiting to be reused.
      for (std::optional<LayerTarget>& t : s.slots)
        if (t) t->blur.reset();
      for (LayerTarget& t : s.cached) t.blur.reset();
      for (LayerTarget& t : s.spare) t.blur.reset();
      break;
  }
}

}  // namespace

const char* layer_pipelines_consequence(LayerPipelineSet set) {
  switch (set) {
    case LayerPipelineSet::Isolated:
      return "isolated layers draw straight into their parent, without their opacity, blur, clip or turn";
    case LayerPipelineSet::PlusLighter:
      return "plus-lighter layers draw source-over";
    case LayerPipelineSet::Gaussian:
      return "layers draw unblurred";
  }
  return "";
}

bool layer_pipelines_ready(Renderer& r, const gpu::GpuContext& ctx, LayerPipelineSet set) {
  PipelineSetState& state = r.layers.pipeline_sets[size_t(set)];
  // Tested before staleness, so a new shader module does not revive a failed set.
  if (state == PipelineSetState::Failed) return false;
  // The uber module changes with the text mode: plus-lighter follows it.
  const bool stale =
      set == LayerPipelineSet::PlusLighter && state == PipelineSetState::Ready && r.layers.plus_lighter_module != r.shader;
  if (state == PipelineSetState::Ready && !stale) return true;
  // The push needs its matching pop, so nothing may return between the two.
  push_pipeline_scopes(ctx);
  const bool made = make_set(r, ctx, set);
  std::optional<std::string> refusal = pop_pipeline_scopes(ctx);
  // Covers a pipeline that came out invalid although the scopes reported no error.
  if (!refusal && !made) refusal = "the device refused the pipeline";
  if (!refusal) {
    state = PipelineSetState::Ready;
    return true;
  }
  state = PipelineSetState::Failed;
  drop_set(r, set);
  log(std::string("a pipeline the GPU refused (") + layer_pipelines_consequence(set) + "); " + *refusal);
  return false;
}

}  // namespace zarn::render
