#pragma once
// Once per frame, after paint and before encoding: the GPU brought up to date for the frame's
// Instance stream. Dirty glyph-atlas rows, the changed instance records and Globals go up
// through the staging belt; the draw batches and effect slots are planned. Nothing is
// submitted here: the copies go out with the first draw or with the frame's submission.
#include <cstdint>
#include <span>

#include "zarn/src/gpu/context.h"
#include "zarn/src/render/renderer.h"
#include "zarn/src/text/glyph_state.h"

namespace zarn::render {

// `width` × `height`: the render target in device pixels.
void renderer_prepare(Renderer& r, const gpu::GpuContext& ctx, GlyphState& glyphs, std::span<const Instance> instances,
                      uint32_t width, uint32_t height);

// Right before the first draw into a pass: submits what the preparation left queued.
void renderer_flush_pending(Renderer& r);

// The renderer's staging belt, made on first use.
staging::StagingBelt& renderer_belt(Renderer& r, const gpu::GpuContext& ctx);

// The group-0 bind group a batch draws with: its image layer's or glyph page's, else the
// renderer's own.
const gpu::BindGroup& batch_bind_group(const Renderer& r, const DrawBatch& batch);

}  // namespace zarn::render
