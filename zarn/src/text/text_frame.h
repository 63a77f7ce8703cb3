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
// The render mode in effect, process-wide: the one the last window to change it took up.
uint8_t published_text_mode();

// Whether the device blends by channel, process-wide: 0 not known yet, 1 it does, 2 it doesn't
// or the subpixel pipeline failed. Subpixel text needs 1.
void publish_dual_source_state(uint8_t state);
uint8_t published_dual_source_state();

// The mode a request of 8 (outline subpixel text) or 9 (grayscale) resolves to; none for any
// other request, which is used as it is. 8 needs windfoil both in the text state and
// process-wide and a device that blends by channel, else it gives 4.
std::optional<uint8_t> resolve_requested_mode(const GlyphState& g, uint8_t requested);

// A handler's request of a render mode 0..9: a repeat of the last request does nothing; any
// other becomes the requested mode and sets the mode in effect with its flags. Answers whether
// the mode or its flags changed.
bool text_mode_request(GlyphState& g, uint8_t requested);
// Back to what a window starts with: mode 0, no flags, nothing requested.
bool text_mode_reset(GlyphState& g);

// Takes up the requested mode; answers whether the mode changed.
bool text_mode_settle(GlyphState& g);
// Whether the next frame start would change the mode.
bool text_mode_would_settle(const GlyphState& g);

// `pinned_pages`: bit min(i, 31) set when a cached layer's glyph instances show atlas page i.
void text_begin_frame(TextState& state, uint32_t pinned_pages);

}  // namespace zarn
