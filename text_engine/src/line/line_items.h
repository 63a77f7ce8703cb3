#pragma once
// Walking a broken layout as drawing, hit testing and accessibility see it: a line's items in
// visual order (inline boxes and glyph runs), a glyph run's glyphs and atoms in visual order.
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "text_engine/src/line/layout.h"

namespace text_engine {

struct PositionedBox {
  bool has_baseline = false;
  float baseline = 0;
  uint64_t id = 0;
  uint64_t index = 0;  // into the layout's boxes
  float x = 0, y = 0;  // top-left corner
  float width = 0, height = 0;
  uint8_t flow = 0;
};

// One grapheme of a line item, with the layout it belongs to.
struct AtomView : AtomRecord {
  const TextLayout* layout = nullptr;
  uint64_t index = ~uint64_t(0);  // in the layout's atoms; none for an atom not kept there

  uint8_t space_kind() const { return uint8_t((flags >> 1) & 7); }
  bool rtl() const;
  bool has_glyphs() const;
};

struct GlyphRunView {
  const TextLayout* layout = nullptr;
  uint64_t run = 0;
  uint32_t line = 0;
  uint32_t item_in_line = 0;
  uint64_t item = 0;  // into the layout's line items
  uint32_t cluster_start = 0, cluster_end = 0;
  float x = 0;  // pen x of the left edge
  float y = 0;  // baseline
  float advance = 0;
  uint32_t style = 0;
};

struct PositionedGlyph {
  uint32_t id = 0;
  float x = 0, y = 0;  // offsets, y positive downwards
  float advance = 0;
  uint32_t cluster = 0;  // the cluster the glyph belongs to
};

using LineElement = std::variant<PositionedBox, GlyphRunView>;

// The atom's spacing: letter spacing, word spacing for U+0020 and U+00A0 (with the line's
// justification before its trailing whitespace), none for a line break; counted once per
// cluster, on the atom that ends it (or begins it in a right-to-left run).
float atom_spacing(const AtomView& a);

// The atoms of a line item in visual order.
std::vector<AtomView> item_atoms(const TextLayout& layout, uint32_t line, uint64_t item);
AtomView atom_view(const TextLayout& layout, uint64_t index);
// Fills the layout's atom list from its lines; line breaking calls it when it finishes.
void build_line_atoms(TextLayout& layout);

struct LineItemsIter {
  const TextLayout* layout = nullptr;
  uint32_t line = 0;
  uint64_t pos = 0;  // the next line item
  float x = 0;       // running x from the line's content start
  std::vector<AtomView> atoms;  // the current item's, when the layout keeps none
  size_t atom = 0;
};

LineItemsIter line_items(const TextLayout& layout, uint32_t line);
std::optional<LineElement> line_items_next(LineItemsIter& it);

struct GlyphRunWalk {
  std::vector<AtomView> atoms;
  std::vector<PositionedGlyph> glyphs;
  size_t next_atom = 0, next_glyph = 0;
};

GlyphRunWalk glyph_run_view(const GlyphRunView& view, bool reversed);
std::optional<PositionedGlyph> glyph_run_glyphs_next(GlyphRunWalk& w);
std::optional<AtomView> atom_edges_next(GlyphRunWalk& w);

// The font of one glyph run as glyph rasterizing receives it. Caches key the font by its data's
// id and face index, never by the bytes.
struct GlyphRunFont {
  FontBlob font;              // the font file's bytes (one font or a collection)
  uint64_t font_id = 0;       // unique per font data
  uint32_t font_index = 0;    // face index in a collection
  uint64_t variation_key = 0;  // variation_key() of the run's normalized coordinates
  float font_size = 0;        // layout units
  uint32_t color_index = 0;   // into the text state's luma class bytes
  uint8_t oblique_angle = 0;  // synthetic oblique, whole degrees
  uint8_t synthetic_bold = 0;  // 1 = embolden
};

// h := h × 31 + c over the coordinates' 16-bit patterns, from 0, wrapping.
inline uint64_t variation_key(std::span<const int16_t> coords) {
  uint64_t h = 0;
  for (int16_t c : coords) h = h * 31 + uint16_t(c);
  return h;
}

GlyphRunFont run_normalized_coords(const GlyphRunView& view, std::vector<int16_t>& coords);

}  // namespace text_engine
