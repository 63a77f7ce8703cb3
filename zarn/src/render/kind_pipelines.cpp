#include "zarn/src/render/kind_pipelines.h"

#include <algorithm>
#include <future>
#include <string>

#include "zarn/src/gpu/pipeline.h"
#include "zarn/src/render/renderer.h"

namespace zarn::render {

namespace {

// The fragment constant that names the kinds a pipeline draws, a bit each (uber.frag's KINDS).
constexpr uint32_t kKindsConstant = 0;
// Kinds 0 to 11 have a branch of their own; 9 draws nothing.
constexpr uint32_t kKindsWithPipelines = 0xfffu & ~(uint32_t{1} << 9);

bool splits(const Renderer& r, const gpu::RenderPipeline& base) {
  return r.split_kinds && base && gpu::render_pipeline_valid(base);
}

}  // namespace

void kind_pipelines_prefetch(Renderer& r, const gpu::RenderPipeline& base, uint32_t kinds) {
  if (!splits(r, base)) return;
  kinds &= kKindsWithPipelines;
  for (const KindPipeline& k : r.kind_pipelines)
    if (k.base == base) kinds &= ~(uint32_t{1} << k.kind);
  if (!kinds) return;
  // Pipelines the renderer has let go of are held only here.
  std::erase_if(r.kind_pipelines, [](const KindPipeline& k) { return k.base.use_count() == 1; });
  for (uint8_t kind = 0; kind < 12; ++kind) {
    if (!(kinds & (uint32_t{1} << kind))) continue;
    std::shared_future<gpu::RenderPipeline> made =
        std::async(std::launch::async, [base, kind] {
          gpu::RenderPipeline p = gpu::specialize_render_pipeline(
              base, {gpu::PipelineConstant{kKindsConstant, uint32_t{1} << kind}}, "uber kind " + std::to_string(kind));
          // A refused specialisation leaves the kind to the pipeline that draws them all.
          return gpu::render_pipeline_valid(p) ? p : base;
        }).share();
    r.kind_pipelines.push_back(KindPipeline{base, kind, std::move(made)});
  }
}

gpu::RenderPipeline kind_pipeline(Renderer& r, const gpu::RenderPipeline& base, uint8_t kind) {
  if (!splits(r, base) || kind >= 12 || !(kKindsWithPipelines & (uint32_t{1} << kind))) return base;
  // One not asked for ahead is started now.
  kind_pipelines_prefetch(r, base, uint32_t{1} << kind);
  for (const KindPipeline& k : r.kind_pipelines)
    if (k.kind == kind && k.base == base) return k.pipeline.get();
  return base;
}

uint32_t kinds_in_runs(const Renderer& r) {
  uint32_t kinds = 0;
  for (const KindRun& k : r.kind_runs)
    if (k.kind < 32) kinds |= uint32_t{1} << k.kind;
  return kinds;
}

}  // namespace zarn::render
