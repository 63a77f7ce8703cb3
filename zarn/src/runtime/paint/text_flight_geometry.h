#pragma once
// Where a text sits inside its element's box, and a painted glyph moved from one such place to
// another: a flying text is captured at its old place and drawn, scaled by the change of line
// height, at the place it moves through.
#include <array>
#include <vector>

#include "zarn-base/src/color.h"
#include "zarn/src/image/atlas.h"
#include "zarn/src/runtime/element_motion/text_box.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/instance/instance.h"
#include "zarn/src/text/glyph_state.h"

namespace zarn {

// `i` moved from the text box `from` to `to` (positions taken relative to each box's top-left
// corner, sizes scaled by the ratio of their heights), its colour times `alpha`, clipped to
// `clip` (logical edges).
Instance instance_retarget(Instance i, const FlightTextBox& from, const FlightTextBox& to, const Vec4& clip,
                           float scale, float alpha);

// The glyphs of `layout` drawn with its origin at `origin` (device px) in `color` (straight,
// sRGB-encoded first with `encode`), clipped to `clip` (device edges), as instances appended to
// `out`. Only glyphs that reach into the rows [band_top, band_bottom) (device px) are kept.
// Without `images` colour glyphs are left out: a captured record must not name a picture the
// atlas may since have given away. Outlines are drawn where the render mode has them, so the
// glyphs stay sharp while they are scaled.
void flight_text_instances(GlyphState& g, ImageAtlas* images, const ElementTextLayout& layout, Color color,
                           bool encode, std::array<float, 2> origin, float scale, const Vec4& clip, float band_top,
                           float band_bottom, double now, std::vector<GlyphDrawRecord>& scratch,
                           std::vector<Instance>& out);

}  // namespace zarn
