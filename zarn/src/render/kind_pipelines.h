#pragma once
// Pipelines made for one instance kind each. A CPU device runs every branch of the uber shader
// for every pixel, whatever the record's kind: there each run of one kind draws through a
// pipeline whose fragment stage keeps only that kind's branch, with the same arithmetic.
#include <cstdint>

#include "zarn/src/gpu/handles.h"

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

}  // namespace zarn::render
