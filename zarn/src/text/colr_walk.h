#pragma once
// Reading a glyph's COLR paint graph (version 1 first, else version 0 layers) from the font's
// COLR and CPAL tables and driving the colour glyph painter with it. The tables are read here,
// bounds-checked: FreeType as Debian builds it offers only the version 0 layers. Variable
// paints take their default values. The walk is bounded: a graph deeper than 64, one that
// reaches a paint it is inside of again, or one that stacks too many layers or clips is
// refused, and the glyph is then drawn without colour.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn/src/text/colr.h"
#include "zarn/src/text/font_scaler.h"

namespace zarn {

struct ColrLimits {
  uint32_t depth = 64;                   // nested paints
  uint32_t stacked = 32;                 // layers or clips pushed at once
  uint64_t stacked_bytes = 64ull << 20;  // their buffers together
  uint32_t paints = 16384;               // paints visited in one glyph
};

enum class ColrWalk : uint8_t { NoColorGlyph = 0, Painted = 1, Refused = 2 };

// A face's COLR table; none when it has none or its header does not fit.
struct ColrTable {
  std::span<const uint8_t> data;
  uint16_t version = 0;
  uint16_t base_records = 0;
  uint32_t base_records_at = 0, layer_records_at = 0;
  uint16_t layer_records = 0;
  uint32_t base_list_at = 0, layer_list_at = 0, clip_list_at = 0;  // version 1; 0 = none
};
std::optional<ColrTable> colr_table(std::span<const uint8_t> font, uint32_t dir);

// Palette 0 of the face's CPAL table as colour records (blue, green, red, alpha), from its first
// entry to the end of the records; empty without a palette.
std::vector<std::array<uint8_t, 4>> cpal_palette(std::span<const uint8_t> font, uint32_t dir);

bool colr_has_color_glyph(const ColrTable& table, uint32_t glyph);
ColrWalk colr_walk_glyph(const ColrTable& table, uint32_t glyph, ColrPainter& painter, const ColrLimits& limits = {});

// The colour picture of a glyph as glyph rasterizing draws it: a box as wide as the advance
// (rounded up) from a quarter of the size below the baseline to the size above it, left bearing
// 0 and top bearing ceil(size). None without a colour glyph (or without both tables), for a box
// outside 1..1024 pixels, or when the walk was refused.
std::optional<GlyphPicture> colr_glyph_image(FontScaler& s, const ScalerFace& face, uint32_t glyph, float size,
                                          const ColrLimits& limits = {});

}  // namespace zarn
