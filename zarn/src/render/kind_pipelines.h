#pragma once
// Pipelines made for one instance kind each. A CPU device runs every branch of the uber shader
// for every pixel, whatever the record's kind: there each run of one kind draws through a
// pipeline whose fragment stage is that kind's branch alone, compiled at build time
// (kind_shaders.h), with the same arithmetic. The uber pipeline such a renderer keeps per
// format is what the kinds' pipelines are made from; it draws no kind itself.
#include <cstdint>
#include <span>
#include <vector>

#include "zarn/src/gpu/handles.h"
#include "zarn/src/gpu/types.h"
#include "zarn/src/instance/instance.h"
#include "zarn/src/render/warm_pipeline.h"

namespace zarn::render {

struct Renderer;

// Starts making, each on a worker, the pipelines from `base` for the kinds set in `kinds` (a
// bit each) that are not made yet. Nothing where the renderer draws every kind through one.
void kind_pipelines_prefetch(Renderer& r, const gpu::RenderPipeline& base, uint32_t kinds);
// The pipeline from `base` for `kind`, waiting for a worker that makes it; `base` itself where
// the renderer draws every kind through one pipeline.
gpu::RenderPipeline kind_pipeline(Renderer& r, const gpu::RenderPipeline& base, uint8_t kind);
// The kinds the renderer's current runs draw, a bit each.
uint32_t kinds_in_runs(const Renderer& r);
// Notes a draw of `kind` through `format`'s uber pipeline, and reads what was drawn, a bit each.
void note_kind_drawn(Renderer& r, gpu::TextureFormat format, uint8_t kind);
uint32_t kinds_drawn_in(const Renderer& r, gpu::TextureFormat format);

// Before the first frame waits for the pipelines its workers make (renderer_new_ahead and the
// warm layer pipeline), starts from their descriptors the kinds' pipelines that `records` will
// ask of them and are not started yet, so that those compile beside their bases instead of
// after them. Nothing where the renderer draws every kind through one pipeline or nothing is on
// its way.
void kind_pipelines_start_ahead(Renderer& r, const gpu::Device& device, std::span<const Instance> records);
// Before any frame is known, starts the same for the kinds nearly every first frame draws
// (kFirstFrameWindowKinds in the renderer's format, kFirstFrameKinds in the layers'): the
// first frame's kinds then compile while its elements are built.
void kind_pipelines_start_guess(Renderer& r, const gpu::Device& device);
// Once the first frame is out, starts the rest of kFirstKindSet for the renderer's pipelines of
// every format, made or on their way.
void kind_pipelines_start_rest(Renderer& r, const gpu::Device& device);
// Files the kinds started ahead of `base`, the pipeline their worker has made, as made from it;
// they are let go of where `base` is not a pipeline to split.
void kind_pipelines_file_ahead(Renderer& r, const gpu::RenderPipeline& base, std::vector<KindAhead>& ahead);

}  // namespace zarn::render
