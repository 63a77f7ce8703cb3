#pragma once
// The font scaler: glyph outlines (in font units, or at a size unhinted, auto-hinted or with
// the font's own hinting), advances, character lookup, units per em and colour bitmap strikes,
// over FreeType. One scaler per text state, used on its thread only; it keeps the faces it
// opened, each holding its font data alive.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "text_engine/src/fonts/blob.h"
#include "zarn/src/image/rgba_image.h"
#include "zarn/src/text/path.h"

namespace zarn {

struct FontScaler;
struct FontScalerDeleter {
  void operator()(FontScaler* s) const;
};
using FontScalerPtr = std::unique_ptr<FontScaler, FontScalerDeleter>;
FontScalerPtr font_scaler_new();

// Which face: font data, face index, and normalized variation coordinates (2.14, one per axis).
struct ScalerFace {
  const text_engine::FontBlob& blob;
  uint32_t index = 0;
  std::span<const int16_t> coords;
};

enum class ScalerHinting : uint8_t { None = 0, Auto = 1, Native = 2 };

// The glyph's outline, y up. size 0 means in font units (unhinted); otherwise pixels per em.
// None when the face cannot be opened or the glyph has no outline to load.
std::optional<Path> scaler_outline(FontScaler& s, const ScalerFace& face, uint32_t glyph, float size,
                                   ScalerHinting hinting);
uint16_t scaler_units_per_em(FontScaler& s, const ScalerFace& face);
// Horizontal advance at the size in pixels, variations applied.
std::optional<float> scaler_advance(FontScaler& s, const ScalerFace& face, uint32_t glyph, float size);
// The glyph of a character from the face's character map; 0 when it has none.
uint32_t scaler_glyph_for_char(FontScaler& s, const ScalerFace& face, uint32_t cp);
std::string scaler_postscript_name(FontScaler& s, const ScalerFace& face);
// Whether the face maps characters through a symbol character map (its glyphs at U+F000 up).
bool scaler_is_symbol_font(FontScaler& s, const ScalerFace& face);
bool scaler_has_color_bitmaps(FontScaler& s, const ScalerFace& face);

// A colour glyph's picture (straight alpha) with its bearing from the pen: left is pixels
// right of it, top pixels above it.
struct GlyphPicture {
  RgbaPicture image;
  int32_t left = 0, top = 0;
};

// A colour bitmap strike's glyph scaled to the size (pixels per em), or none.
std::optional<GlyphPicture> scaler_color_bitmap(FontScaler& s, const ScalerFace& face, uint32_t glyph, float size);

}  // namespace zarn
