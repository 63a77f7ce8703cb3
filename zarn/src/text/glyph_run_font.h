#pragma once
// The font of one glyph run as glyph rasterizing receives it: the text engine's record, which
// the run walkers fill.
#include "text_engine/src/line/line_items.h"

namespace zarn {

using text_engine::GlyphRunFont;
using text_engine::variation_key;

}  // namespace zarn
