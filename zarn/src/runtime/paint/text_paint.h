#pragma once
// Internal to the content painter: the text step of paint_element_content, and the raster
// scale icons and glyphs share.
#include "zarn/src/runtime/paint/content.h"

namespace zarn {

// The scale icons and glyphs are rasterised at: the element's scale, quantised to quarter
// octaves (asking for another frame) or the input's; 1 in morph mode and outside 1/16 … 4.
float content_raster_scale(ContentPaint& cx, const ContentPaintInput& in);

void paint_element_text(ContentPaint& cx, InstanceStream& stream, uint64_t element, const ElementRecord& rec,
                        const ContentPaintInput& in, Color color, uint64_t& glyph_count);

}  // namespace zarn
