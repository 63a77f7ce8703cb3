/*
 * Remakes the uber pipeline of each format when the runs draw a kind outside r.kind_set. The set
 * only grows here, so a kind once added causes no second remake. An empty set switches this off.
 */
#include "zarn/src/render/kind_set.h"

#include <future>
#include <vector>

#include "zarn/src/gpu/pipeline.h"
#include "zarn/src/render/kind_pipelines.h"
#include "zarn/src/render/renderer.h"

namespace zarn::render {

uint32_t kinds_drawn(const Renderer& r) {
  uint32_t kinds = kinds_in_runs(r);
  if (r.has_composites) kinds |= kind_bit(InstanceKind::LayerBegin);
  return kinds & kKindsWithPipelines;
}

void kind_set_cover(Renderer& r, const gpu::GpuContext& ctx) {
  if (!r.kind_set) return;
  const uint32_t kinds = kinds_drawn(r);
  // With the set at 0b0011, kinds 0b0010 return here, while 0b0110 widens the set to 0b0111.
  if (!(kinds & ~r.kind_set)) return;
  r.kind_set |= kinds;
  // Each format's pipeline compiles on a worker of its own; the frame waits for them all.
  std::vector<gpu::RenderPipeline*> into{&r.pipeline};
  for (auto& [format, pipeline] : r.pipeline_cache) into.push_back(&pipeline);
  std::vector<std::future<gpu::RenderPipeline>> made;
  made.push_back(std::async(std::launch::async, [device = ctx.device, d = uber_pipeline_descriptor(r, r.format)] {
    return gpu::create_render_pipeline(device, d);
  }));
  for (const auto& [format, pipeline] : r.pipeline_cache)
    made.push_back(std::async(std::launch::async, [device = ctx.device, d = uber_pipeline_descriptor(r, format)] {
      return gpu::create_render_pipeline(device, d);
    }));
  // The results were queued in the same order as the slots, so one index pairs each pipeline with
  // its place.
  for (size_t i = 0; i < made.size(); ++i) {
    *into[i] = made[i].get();
    ++r.pipelines_created;
  }
}

}  // namespace zarn::render
