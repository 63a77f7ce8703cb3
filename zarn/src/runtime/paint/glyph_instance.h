#pragma once
// One glyph draw record to its instance: a kind-2 glyph drawn from the atlas or from its
// outline, or, for a colour glyph, a kind-7 picture of its colour image.
#include <optional>
#include <variant>

#include "zarn/src/image/atlas.h"
#include "zarn/src/instance/instance_pack.h"
#include "zarn/src/text/glyph_raster.h"
#include "zarn/src/text/glyph_state.h"

namespace zarn {

// A coverage mask in the glyph atlas. (u, v) is its corner on the atlas's strip of pages; the
// texel footprint the shader scales the mask from is (w, h), 0 0 when it is the rectangle's own,
// and `margin` texels more lie on every side of it.
struct GlyphMask {
  float u = 0, v = 0;
  float w = 0, h = 0;
  float margin = 0;
  uint8_t subpixel = 0;
};

// A glyph the shader fills from its outline records.
struct GlyphOutline {
  float pen_x = 0, pen_y = 0, scale = 0, zoom = 0;
  uint32_t outline_record = 0, hint_record = 0;
  float radius = 0;
  uint32_t coverage = 0;
};

using GlyphSource = std::variant<GlyphMask, GlyphOutline>;

struct GlyphLook {
  Vec4 color;       // premultiplied
  float turn = 0;   // radians about the rectangle's centre
  float gamma = 1;  // coverage exponent
};

// The one writer of a kind-2 record: every lane of `out` is written.
void glyph_instance_write(Instance& out, const Vec4& rect, const GlyphSource& source, const GlyphLook& look,
                          const Vec4& clip, const EdgeFades& fades);

// `color` is premultiplied. None when a colour glyph's picture cannot be drawn this frame.
std::optional<Instance> glyph_quad_instance(const GlyphDrawRecord& quad, const GlyphState& glyphs, ImageAtlas& images,
                                            const Vec4& color, const Vec4& clip, const EdgeFades& fades, double now);

// The coverage exponent of a glyph of `color` in render `mode`: in the modes that correct it,
// dark text draws a little thinner (1.12) and light text fuller (0.45).
float glyph_gamma(uint8_t mode, const Vec4& color);

}  // namespace zarn
