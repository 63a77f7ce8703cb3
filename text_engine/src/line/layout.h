#pragma once
// The laid-out text the engine hands to its callers: the shaped layout with its style table,
// per-style span metrics, inline boxes, and the lines the breaker cut from it.
#include <cstdint>
#include <limits>
#include <vector>

#include "text_engine/src/itemize.h"

namespace text_engine {

constexpr float kUnbounded = std::numeric_limits<float>::max();  // 3.4028235e38: no limit
constexpr uint32_t kNoCluster = ~uint32_t(0);

struct DecorationStyle {
  uint32_t offset_kind = 0;  // 0 from the font
  float offset = 0.0f;
  uint32_t size_kind = 0;
  float size = 0.0f;
  uint32_t brush = 0;
};

struct StyleRecord {
  DecorationStyle underline;
  DecorationStyle strikethrough;
  LineHeight line_height;
  uint32_t vertical_align = 0;  // 4: aligned to the bottom of the line
  float font_size = 16.0f;
  float letter_spacing = 0.0f, word_spacing = 0.0f;
  // The run's colour index; synthetic bold travels with the chosen font, not here.
  uint32_t brush = 0;
  uint8_t no_wrap = 0;
  uint8_t overflow_wrap = 0;
  uint8_t white_space = 0;  // 1 preserves spaces, 3 never lets them hang
};

// One per style index; style 0 is the root of the span tree.
struct SpanMetrics {
  float ascent = 0, descent = 0, x_height = 0;
  float box_above = 0, box_below = 0;
  float shift = 0;        // the span's baseline shift, positive upwards
  float child_shift = 0;  // base shift of inline boxes whose parent is the span
  float font_size = 0;
  uint32_t group = 0;   // 0, or the style that starts the span's line-relative group
  uint32_t parent = 0;
};

enum class VerticalAlign : uint32_t { Length = 0, Subscript = 1, Superscript = 2, Top = 3, Bottom = 4 };
enum class ParentAlign : uint8_t { Baseline = 0, TextTop = 1, TextBottom = 2, Middle = 3 };

constexpr uint64_t kBoxIsText = 1ull << 62;  // the box stands for a piece of text

struct InlineBox {
  bool has_baseline = false;
  float baseline = 0;  // below the box top
  uint64_t id = 0;     // bit 62 a text-standing box, bit 0 its affinity
  uint64_t position = 0;  // byte position in the text
  VerticalAlign align = VerticalAlign::Length;
  float align_length = 0;
  ParentAlign parent_align = ParentAlign::Baseline;
  float width = 0, height = 0;
  uint8_t flow = 0;  // 0 in the flow of the line, 1 in the line without advancing, 2+ out of flow
  float shift = 0;   // written by the line metrics
  uint32_t parent_style = 0;
};

enum class BreakReason : uint8_t { End = 0, Wrap = 1, Newline = 2, Forced = 3 };

struct LineItem {
  uint64_t text_start = 0, text_end = 0;
  uint64_t index = 0;  // run or inline box
  uint32_t cluster_start = 0, cluster_end = 0;
  uint8_t level = 0;
  uint8_t kind = 0;  // 0 text run, 1 inline box
  uint64_t atom_start = 0, atom_end = 0;  // its atoms in the layout's list, in visual order
};

// One grapheme of a line item, where it sits in the layout and what it measures.
struct AtomRecord {
  uint64_t run = 0;
  uint32_t line = 0;
  uint64_t item = 0;          // into the layout's line items
  uint32_t cluster = 0;       // the cluster that holds the first character
  uint32_t clusters_end = 0;  // one past the cluster that holds the last character
  uint32_t unit_start = 0, unit_end = 0;
  float share = 0;  // the advance of each atom of the atom's cluster
  uint32_t first_char = 0, end_char = 0;
  float advance = 0;
  uint16_t flags = 0;  // bit 0 break before, bits 1-3 whitespace kind, 4 begins, 5 ends its cluster
  uint64_t byte_start = 0, byte_end = 0;
};

struct LineGroup {
  float offset = 0;  // the group's baseline above the line's
  uint32_t key = 0;
};

struct LineRecord {
  uint64_t text_start = 0, text_end = 0;
  uint64_t item_start = 0, item_end = 0;
  float height = 0;
  float baseline = 0;
  float offset = 0;
  float indent = 0;
  float advance = 0;
  float trailing_whitespace = 0;
  float start_x = 0, end_x = 0;
  float top = 0, bottom = 0;
  float ink_top = 0, ink_bottom = 0;
  float justify_extra = 0;
  uint32_t trailing_start = kNoCluster;
  uint32_t group_start = 0, group_end = 0;
  float max_advance = 0;
  uint32_t spaces = 0;
  BreakReason break_reason = BreakReason::End;
};

struct TextLayout : ShapedLayout {
  std::vector<StyleRecord> styles;
  std::vector<SpanMetrics> span_metrics;
  std::vector<InlineBox> boxes;
  std::vector<LineRecord> lines;
  std::vector<LineItem> line_items;
  std::vector<LineGroup> line_groups;
  // Every line item's atoms, kept once per line breaking so that walkers and cursor moves
  // index them instead of rebuilding them per call.
  std::vector<AtomRecord> atoms;
  bool atoms_ready = false;
  uint64_t text_len = 0;
  float max_advance = 0, width = 0, full_width = 0, height = 0;
  float indent = 0;
  uint8_t indent_each_line = 0, indent_hanging = 0;
  uint8_t round_metrics = 0;
  uint8_t alignment = 0;
  uint8_t base_rtl = 0;
};

// The extra advance of a unit or atom by its whitespace kind.
inline float spacing_extra(const RunStyle& rs, uint8_t space_kind) {
  if (space_kind == 6) return 0.0f;
  if (space_kind == 1 || space_kind == 2) return rs.letter_spacing + rs.word_spacing;
  return rs.letter_spacing;
}

// The end of the grapheme unit that starts at cluster `c` (clusters up to the next grapheme start).
inline uint32_t unit_end(const LayoutData& d, uint32_t c, uint32_t limit) {
  uint32_t e = c + 1;
  while (e < limit && !(d.clusters[e].flags & kClusterGraphemeStart)) ++e;
  return e;
}

}  // namespace text_engine
