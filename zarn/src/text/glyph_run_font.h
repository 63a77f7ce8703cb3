#pragma once
// The font of one glyph run as glyph rasterizing receives it. Caches key the font by its data's
// id and face index, never by the bytes.
#include <cstdint>
#include <span>

#include "text_engine/src/fonts/blob.h"

namespace zarn {

struct GlyphRunFont {
  text_engine::FontBlob font;   // the font file's bytes (one font or a collection)
  uint64_t font_id = 0;         // unique per font data
  uint32_t font_index = 0;      // face index in a collection
  uint64_t variation_key = 0;   // hash of the run's normalized coordinates
  float font_size = 0;          // layout units
  uint16_t color_index = 0;     // into the text state's luma class bytes
  uint8_t oblique_angle = 0;    // synthetic oblique, whole degrees
  uint8_t synthetic_bold = 0;   // 1 = embolden
};

// h := h × 31 + c over the coordinates' 16-bit patterns, from 0, wrapping.
inline uint64_t variation_key(std::span<const int16_t> coords) {
  uint64_t h = 0;
  for (int16_t c : coords) h = h * 31 + uint16_t(c);
  return h;
}

}  // namespace zarn
