#pragma once
// The GPU glyph-atlas fill: the glyphs queued for their boxes to be filled from outlines become
// fill instances, drawn by the outline variant in "atlas fill" passes straight into the atlas
// page textures, once each. The fill queued by a preparation runs before the frame's first draw.
#include <cstdint>

#include "zarn-staging/src/lib/staging_belt.h"
#include "zarn/src/gpu/context.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/render/renderer.h"
#include "zarn/src/text/atlas_fill.h"

namespace zarn::render {

// The box with its one-texel gutter, the pen in atlas pixels, and params.w −1: the shader's
// atlas-fill output.
Instance fill_instance(const FillItem& item);

// The preparation's step: takes the queued glyphs (marking them filled), writes their instances
// and keeps the fill pending. A fill still pending from before runs first.
void queue_atlas_fills(Renderer& r, const gpu::GpuContext& ctx, const staging::StagingBelt& belt, GlyphAtlas& atlas);

// The belt's copies, then one "atlas fill" pass per page with fills.
void encode_atlas_fill(Renderer& r, gpu::CommandEncoder& encoder);
// Encodes and submits the pending fill on an encoder of its own; nothing without one.
void run_atlas_fill(Renderer& r);

}  // namespace zarn::render
