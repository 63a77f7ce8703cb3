#pragma once
// The shaped text of one layout: runs, characters, clusters, glyphs, fonts and coordinates.
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "text_engine/src/fonts/collection.h"
#include "text_engine/src/style.h"

namespace text_engine {

// The character, cluster and glyph records have no member initializers: as trivial types a
// vector copies and fills them as bytes rather than one by one. `T{}` is all zeros.
struct TextChar {
  uint32_t offset;
  uint32_t style;
  uint8_t bits;  // 0-1 UTF-8 length - 1, 2 emoji block, 3 word start, 4 line break before
  uint8_t space;  // whitespace kind 0..7
  uint8_t grapheme_start;
};

enum ClusterFlag : uint16_t {
  kClusterInline = 1u << 8,
  kClusterGraphemeStart = 1u << 9,
  kClusterLineBreakBefore = 1u << 11,
};

struct ClusterRecord {
  uint32_t char_start, char_end;
  uint32_t glyph;  // first glyph index, or the glyph id of an inline cluster
  float advance;
  uint32_t style;
  uint16_t flags;       // bits 8, 9, 11 and the whitespace kind in bits 12-14
  uint32_t glyph_count;  // kept apart from the flags: a cluster may hold thousands of glyphs
  uint8_t space_kind() const { return uint8_t((flags >> 12) & 7); }
};

struct GlyphRecord {
  uint32_t id;
  float x, y, advance;
};

static_assert(std::is_trivial_v<TextChar> && std::is_trivial_v<ClusterRecord> && std::is_trivial_v<GlyphRecord>);

struct LayoutFont {
  FontBlob blob;
  uint32_t index = 0;
  FontAttributes attributes;
  FontSynthesis synthesis;
  std::vector<Variation> variations;
  bool same(const LayoutFont& o) const {
    return blob && o.blob && blob->id == o.blob->id && index == o.index && attributes == o.attributes &&
           synthesis == o.synthesis && variations == o.variations;
  }
};

struct RunRecord {
  uint64_t byte_start = 0, byte_end = 0;
  uint64_t char_start = 0, char_end = 0;
  uint64_t glyph_start = 0, glyph_end = 0;
  uint64_t coord_start = 0, coord_end = 0;
  uint64_t font = 0;
  uint32_t chars_start = 0, chars_end = 0;
  uint32_t clusters_start = 0, clusters_end = 0;
  float font_size = 0.0f;
  float advance = 0.0f;
  std::optional<float> cap_height;
  std::optional<float> x_height;
  float ascent = 0.0f, descent = 0.0f, leading = 0.0f;
  float underline_offset = 0.0f, underline_size = 0.0f;
  float strikeout_offset = 0.0f, strikeout_size = 0.0f;
  uint8_t level = 0;
};

struct LayoutData {
  std::vector<RunRecord> runs;
  std::vector<TextChar> chars;
  std::vector<ClusterRecord> clusters;
  std::vector<GlyphRecord> glyphs;
  std::vector<LayoutFont> fonts;
  std::vector<int16_t> coords;
};

}  // namespace text_engine
