#pragma once
// One glyph draw record to its instance: a kind-2 glyph drawn from the atlas or from its
// outline, or, for a colour glyph, a kind-7 picture of its colour image.
#include <optional>

#include "zarn/src/image/atlas.h"
#include "zarn/src/runtime/paint/instance_pack.h"
#include "zarn/src/text/glyph_raster.h"
#include "zarn/src/text/glyph_state.h"

namespace zarn {

// `color` is premultiplied. None when a colour glyph's picture cannot be drawn this frame.
std::optional<Instance> glyph_quad_instance(const GlyphDrawRecord& quad, const GlyphState& glyphs, ImageAtlas& images,
                                            const Vec4& color, const Vec4& clip, const EdgeFades& fades, double now);

// The coverage exponent of a glyph of `color` in render `mode`: in the modes that correct it,
// dark text draws a little thinner (1.12) and light text fuller (0.45).
float glyph_gamma(uint8_t mode, const Vec4& color);

}  // namespace zarn
