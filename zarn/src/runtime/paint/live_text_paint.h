#pragma once
// Drawing a live text from its glyph table: each grapheme of the value shown takes its glyphs
// from the table's entry and stands where the graphemes before it end.
#include <vector>

#include "zarn/src/runtime/commit/live_table.h"
#include "zarn/src/text/glyph_raster.h"

namespace zarn {

struct GlyphState;

// The width of the value shown, in layout units.
float live_text_width(const LiveTableHold& hold);

// Appends the value's glyphs at (x, y) device px, `scale` device px per layout unit; each record
// carries its grapheme's byte offset in the value.
void live_text_emit(GlyphState& g, const LiveTableHold& hold, float x, float y, std::vector<GlyphDrawRecord>& out,
                    float scale);

}  // namespace zarn
