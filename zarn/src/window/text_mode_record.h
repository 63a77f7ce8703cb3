#pragma once
// The text render mode a window's new renderer draws with: its name in the start-up record
// (text "uber") and its number in the window's glyph state, which the text paint reads until
// the renderer's next preparation.
#include "zarn/src/render/renderer.h"
#include "zarn/src/text/glyph_state.h"

namespace zarn {

void text_render_mode_record(const render::Renderer& r, GlyphState& glyphs);

}  // namespace zarn
