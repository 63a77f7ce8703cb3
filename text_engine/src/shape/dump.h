#pragma once
// Readable dumps of an analysis and of a shaped layout, for tests and debugging.
#include <string>

#include "text_engine/src/analysis.h"
#include "text_engine/src/fonts/collection.h"
#include "text_engine/src/itemize.h"

namespace text_engine {

// One line per character: "U+0061 Latn" followed by its flags as letters (v variation
// selector, r regional indicator, c control, e potential emoji, s contributes to shaping,
// m mark, g grapheme start, w word start, b break before) and its bidi level.
std::string dump_char_props(const TextAnalysis& analysis);

// One line per run: its bytes, level and font family, then its clusters as
// "chars:glyphs" with glyph ids (an inline cluster's glyph written directly).
std::string dump_shaped_runs(const ShapedLayout& layout, const FontCollection& fonts);

}  // namespace text_engine
