/*
 * Makes, files and hands out pipelines that draw one kind each. Kinds started from a descriptor
 * while their base is still on its way wait in a list beside that base, and
 * kind_pipelines_file_ahead moves them to r.kind_pipelines once the base exists; kinds asked of a
 * finished base go there directly. kind_pipeline reads that second store and waits for the worker.
 * Kinds travel as masks, one bit each, and those already started are struck out before new work
 * begins.
 */
#include "zarn/src/render/kind_pipelines.h"

#include <algorithm>
#include <future>
#include <string>

#include "zarn/src/gpu/pipeline.h"
#include "zarn/src/render/batches.h"
#include "zarn/src/render/kind_set.h"
#include "zarn/src/render/kind_shaders.h"
#include "zarn/src/render/pipeline_aside.h"
#include "zarn/src/render/renderer.h"

namespace zarn::render {

namespace {

// False also for a base the device refused, so that nothing is made from it.
bool splits(const Renderer& r, const gpu::RenderPipeline& base) {
  return r.split_kinds && base && gpu::render_pipeline_valid(base);
}

// The pipeline made from `base` for one kind: the same but for its fragment code.
gpu::RenderPipelineDescriptor kind_descriptor(const gpu::RenderPipelineDescriptor& base, uint8_t kind) {
  gpu::RenderPipelineDescriptor d = base;
  d.label = "uber kind " + std::to_string(kind);
  if (d.fragment) uber_fragment_for_kinds(*d.fragment, uint32_t{1} << kind);
  return d;
}

// What draws a kind whose own pipeline the device refused: the whole stage on base's terms.
gpu::RenderPipeline every_kind(const gpu::RenderPipeline& base) {
  gpu::RenderPipelineDescriptor d = gpu::render_pipeline_descriptor(base);
  // Such a base already draws every kind, so it serves as it is.
  if (!d.fragment || (d.fragment->entry_point == "fs" && d.fragment->constants.empty())) return base;
  uber_fragment_for_every_kind(*d.fragment);
  d.label = "uber";
  return gpu::create_render_pipeline(gpu::render_pipeline_device(base), d);
}

void start_kinds(std::vector<KindAhead>& out, const gpu::Device& device, const gpu::RenderPipelineDescriptor& base_desc,
                 uint32_t kinds) {
  // With kinds 0b1101 and kind 2 already in the list, 0b1001 is left, so a kind is not compiled
  // twice for one list.
  for (const KindAhead& k : out) kinds &= ~(uint32_t{1} << k.kind);
  for (uint8_t kind = 0; kind < kPipelineKinds; ++kind) {
    if (!(kinds & (uint32_t{1} << kind))) continue;
    gpu::RenderPipelineDescriptor d = kind_descriptor(base_desc, kind);
    // The worker holds its own copies of the device handle and the descriptor, so it does not read
    // the renderer while it runs. Destroying the last future of such a task waits for the task.
    out.push_back(KindAhead{kind, std::async(std::launch::async, [device, d = std::move(d)] {
                                     return create_pipeline_aside(device, d);
                                   }).share()});
  }
}

}  // namespace

void kind_pipelines_start_guess(Renderer& r, const gpu::Device& device) {
  if (!r.split_kinds || !r.pipeline_ahead.valid()) return;
  start_kinds(r.pipeline_ahead_kinds, device, r.pipeline_ahead_desc, kFirstFrameWindowKinds);
  for (WarmPipeline& w : r.warm)
    if (w.made.valid()) start_kinds(w.kinds, device, w.desc, kFirstFrameKinds);
}

void kind_pipelines_start_rest(Renderer& r, const gpu::Device& device) {
  if (!r.split_kinds) return;
  // While the base is on its way only its descriptor can be used; afterwards the kinds are made
  // from the pipeline itself.
  if (r.pipeline_ahead.valid()) {
    start_kinds(r.pipeline_ahead_kinds, device, r.pipeline_ahead_desc, kFirstKindSet);
  } else {
    kind_pipelines_prefetch(r, r.pipeline, kFirstKindSet);
  }
  for (WarmPipeline& w : r.warm)
    if (w.made.valid()) start_kinds(w.kinds, device, w.desc, kFirstKindSet);
  for (const auto& [format, base] : r.pipeline_cache) kind_pipelines_prefetch(r, base, kFirstKindSet);
}

void kind_pipelines_start_ahead(Renderer& r, const gpu::Device& device, std::span<const Instance> records) {
  if (!r.split_kinds || !r.pipeline_ahead.valid()) return;
  const BatchPlan plan = plan_draw_batches(records);
  // Kinds of 32 and up are left out, as a 32-bit mask has no bit for them.
  uint32_t kinds = 0;
  for (const KindRun& k : plan.kind_runs)
    if (k.kind < 32) kinds |= uint32_t{1} << k.kind;
  kinds &= kKindsWithPipelines;
  // As renderer_prepare asks: the frame's kinds of the window's pipeline, its composites too,
  // and the frame's kinds of each layer format's pipeline.
  const uint32_t composite = plan.has_composites ? uint32_t{1} << uint8_t(InstanceKind::LayerBegin) : 0;
  start_kinds(r.pipeline_ahead_kinds, device, r.pipeline_ahead_desc, kinds | composite);
  if (!plan.has_composites) return;
  for (WarmPipeline& w : r.warm)
    if (w.made.valid()) start_kinds(w.kinds, device, w.desc, kinds);
}

void kind_pipelines_file_ahead(Renderer& r, const gpu::RenderPipeline& base, std::vector<KindAhead>& ahead) {
  // Taken out at once, so the caller's list ends empty on each path. Where the base is not split,
  // letting go of these futures may wait for their workers.
  std::vector<KindAhead> taken = std::move(ahead);
  ahead.clear();
  if (!splits(r, base)) return;
  for (KindAhead& k : taken) {
    bool known = false;
    for (const KindPipeline& p : r.kind_pipelines) known = known || (p.base == base && p.kind == k.kind);
    if (known) continue;
    // A refused specialisation leaves the kind to the pipeline that draws them all.
    std::shared_future<gpu::RenderPipeline> made =
        std::async(std::launch::deferred, [base, made = std::move(k.made)] {
          // Deferred, so this takes no thread of its own: it runs at the first get(), which waits
          // for the worker and then checks what it made.
          gpu::RenderPipeline p = made.get();
          return p && gpu::render_pipeline_valid(p) ? p : every_kind(base);
        }).share();
    r.kind_pipelines.push_back(KindPipeline{base, k.kind, std::move(made)});
  }
}

void kind_pipelines_prefetch(Renderer& r, const gpu::RenderPipeline& base, uint32_t kinds) {
  if (!splits(r, base)) return;
  // A request for kind 9, which has no pipeline, is dropped here.
  kinds &= kKindsWithPipelines;
  for (const KindPipeline& k : r.kind_pipelines)
    if (k.base == base) kinds &= ~(uint32_t{1} << k.kind);
  if (!kinds) return;
  // Pipelines the renderer has let go of are held only here.
  std::erase_if(r.kind_pipelines, [](const KindPipeline& k) { return k.base.use_count() == 1; });
  for (uint8_t kind = 0; kind < kPipelineKinds; ++kind) {
    if (!(kinds & (uint32_t{1} << kind))) continue;
    std::shared_future<gpu::RenderPipeline> made =
        std::async(std::launch::async, [base, kind] {
          gpu::RenderPipeline p = create_pipeline_aside(gpu::render_pipeline_device(base),
                                                        kind_descriptor(gpu::render_pipeline_descriptor(base), kind));
          // A refused specialisation leaves the kind to the pipeline that draws them all.
          return gpu::render_pipeline_valid(p) ? p : every_kind(base);
        }).share();
    r.kind_pipelines.push_back(KindPipeline{base, kind, std::move(made)});
  }
}

gpu::RenderPipeline kind_pipeline(Renderer& r, const gpu::RenderPipeline& base, uint8_t kind) {
  if (!splits(r, base) || kind >= kPipelineKinds || !(kKindsWithPipelines & (uint32_t{1} << kind))) return base;
  // One not asked for ahead is started now.
  kind_pipelines_prefetch(r, base, uint32_t{1} << kind);
  // Read only after the prefetch, which may erase and append entries; get() blocks until this
  // kind's pipeline is made.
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

void note_kind_drawn(Renderer& r, gpu::TextureFormat format, uint8_t kind) {
  if (kind >= 32) return;
  // A format has one entry, to which later kinds are added: kind 0 and then kind 3 leave 0b1001.
  for (auto& [f, kinds] : r.kinds_drawn)
    if (f == format) {
      kinds |= uint32_t{1} << kind;
      return;
    }
  r.kinds_drawn.emplace_back(format, uint32_t{1} << kind);
}

uint32_t kinds_drawn_in(const Renderer& r, gpu::TextureFormat format) {
  for (const auto& [f, kinds] : r.kinds_drawn)
    if (f == format) return kinds;
  // Zero stands for a format in which no draw has been noted.
  return 0;
}

}  // namespace zarn::render
