#pragma once
// Icons as coverage masks in the glyph atlas, drawn like glyphs in the paint colour: one mask per
// (icon, side, sixty-fourth of a pixel, mirror), made on first use and kept while its page
// lives. UI thread only.
#include <array>
#include <cstdint>
#include <optional>

#include "zarn/src/text/icon.h"

namespace zarn {

struct GlyphAtlas;

inline constexpr uint32_t kIconMaxSide = 2044;  // the atlas's largest box less the mask's border

struct IconEntry {
  std::array<float, 2> position{};  // the caller's, returned as it came
  float width = 0, height = 0;      // the mask side n
  // The mask's first texel; v counts over the pages stacked, 2048 rows each.
  float u = 0, v = 0;
};

// bits 0-23 the side n, 24-29 the sixty-fourths j by which the drawing is smaller than n,
// bit 31 the mirror flag.
uint32_t icon_size_key(uint32_t n, float size, bool mirror);

// The mask of `icon` (after the application's override) of side n, drawn at `size` pixels
// quantised to sixty-fourths below n; mirrored for right-to-left text. None for sides 0 and
// above 2044 and for icons that draw nothing (both remembered), and while the atlas has no room.
std::optional<IconEntry> icon_atlas_entry(GlyphAtlas& atlas, const IconDesc* icon, uint32_t n,
                                          std::array<float, 2> position, bool mirror, float size);

}  // namespace zarn
