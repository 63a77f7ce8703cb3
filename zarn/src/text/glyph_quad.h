#pragma once
// A placed glyph as glyph drawing hands it to paint: its quad in device pixels and where its
// coverage comes from (an atlas mask, its outline, or a colour picture).
#include <cstdint>

namespace zarn {

enum class GlyphQuadVariant : uint32_t { Atlas = 0, Outline = 1 };

struct GlyphQuad {
  GlyphQuadVariant variant = GlyphQuadVariant::Atlas;
  float pen_x = 0, pen_y = 0, scale = 0, zoom = 0;  // outline glyphs
  uint32_t outline_record = 0;
  uint32_t hint_record = 0;  // 0 = none
  float dilation = 0;
  uint32_t coverage_mode = 0;  // 0 box filter, 1 rays, 2 box per subpixel, 3 one subpixel a texel
  float x = 0, y = 0, width = 0, height = 0;
  float atlas_x = 0, atlas_y = 0;  // the pages stacked, 2048 rows each
  uint32_t color_image = 0;        // 1-based into the colour image list; 0 = a coverage mask
  int8_t subpixel = 0;             // 1: three texels a pixel
};

}  // namespace zarn
