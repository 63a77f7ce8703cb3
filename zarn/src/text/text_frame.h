#pragma once
// The text side's frame start, run once per frame before any glyph is drawn: the render mode
// settled, an overflowing outline store emptied, the atlas kept within its page budget, and the
// per-frame caches aged and trimmed. UI thread only.
#include <cstdint>
#include <optional>

namespace zarn {

struct GlyphState;
struct TextState;

// What the renderer last reported process-wide: 0 classic, 1 windfoil, 2 unavailable.
void publish_text_mode_code(uint8_t code);
uint8_t published_text_mode_code();

// The mode a request of 8 (outline subpixel text) or 9 (grayscale) resolves to; none for any
// other request, which is used as it is. 8 needs windfoil both in the text state and
// process-wide, else it gives 4.
std::optional<uint8_t> resolve_requested_mode(const GlyphState& g, uint8_t requested);

// Takes up the requested mode; answers whether the mode changed.
bool text_mode_settle(GlyphState& g);

// `pinned_pages`: bit min(i, 31) set when a cached layer's glyph instances show atlas page i.
void text_begin_frame(TextState& state, uint32_t pinned_pages);

}  // namespace zarn
