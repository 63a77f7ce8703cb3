#pragma once
// Whether an element's text is drawn from glyph outlines this frame (per pixel on the GPU, sharp
// at any scale) or from atlas masks. An element that stops asking keeps its outlines for one
// more frame, during which the masks for the next frame are made. UI thread only.
#include <cstdint>

namespace zarn {

struct GlyphState;

enum class OutlineSwitch : uint8_t { Steady = 0, SwitchingBack = 1 };

// Sets the glyph state's outline flag for the element's glyphs; SwitchingBack: this is the last
// frame from outlines and the caller asks for another frame.
OutlineSwitch select_outline_text(GlyphState& g, uint64_t key, bool request);

}  // namespace zarn
