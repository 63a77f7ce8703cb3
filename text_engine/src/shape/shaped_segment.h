#pragma once
// Turning the shaper's output for one segment into runs, characters, clusters and glyphs
// (HarfBuzz types: for the shaper's own files).
#include <hb.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "text_engine/src/shape/shaped_text.h"

namespace text_engine {

// From OS/2, hhea and post, with the MVAR deltas of the font's coordinates when `varied`.
FontMetrics read_font_metrics(std::span<const uint8_t> data, uint32_t index, hb_font_t* font, bool varied);

struct ShapedSegment {
  std::string_view text;
  std::span<const uint32_t> chars;
  std::span<const uint32_t> offsets;
  uint32_t first_char = 0, end_char = 0;
  uint64_t byte_start = 0, byte_end = 0;
  std::span<const hb_glyph_info_t> infos;
  std::span<const hb_glyph_position_t> positions;
  const LayoutFont* font = nullptr;
  const FontMetrics* metrics = nullptr;
  unsigned upem = 0;
  float font_size = 16.0f;
  std::span<const int16_t> coords;
  uint8_t level = 0;
  std::span<const uint32_t> styles;
  std::span<const CharProps> props;
};

void build_shaped_text(LayoutData& data, const ShapedSegment& seg);

}  // namespace text_engine
