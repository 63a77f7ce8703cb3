#pragma once
// Conversion between the compact element style and the engine's full style, equality, and
// the setters that may box or unbox a style.
#include "zarn-layout/src/style/layout_style.h"

namespace zarn::layout {

// The full style a compact or boxed style stands for.
FullStyle expand_layout_style(const LayoutStyle& style);
// Fills every compact field from `full`; keeps `full` boxed only when the compact form cannot
// say everything.
LayoutStyle pack_layout_style(FullStyle full);
LayoutStyle clone_layout_style(const LayoutStyle& style);
FullStyle clone_full_style(const FullStyle& full);

// Equality of two styles of which at least one is boxed; two compact styles are compared
// with compact_fields_equal, and passing them here is a programming error.
bool layout_style_eq(const LayoutStyle& a, const LayoutStyle& b);
// Equality whatever the two styles are. Inline: the node sync and the memo test ask it of
// every element, and most styles are compact.
inline bool layout_style_same(const LayoutStyle& a, const LayoutStyle& b) {
  if (!a.full && !b.full) return compact_fields_equal(a, b);
  return layout_style_eq(a, b);
}
bool grid_placement_eq(const GridPlacement& a, const GridPlacement& b);

// One size of a style, from its full style when boxed, else from the compact fields.
Dimension style_dimension(const LayoutStyle& s, DimSlot d);

void style_set_width(LayoutStyle& s, Dimension v);
void style_set_height(LayoutStyle& s, Dimension v);
void style_set_min_width(LayoutStyle& s, Dimension v);
void style_set_min_height(LayoutStyle& s, Dimension v);
void style_set_max_width(LayoutStyle& s, Dimension v);
void style_set_max_height(LayoutStyle& s, Dimension v);
void style_set_padding_left(LayoutStyle& s, float v);
void style_set_padding_right(LayoutStyle& s, float v);
void style_set_padding_top(LayoutStyle& s, float v);
void style_set_padding_bottom(LayoutStyle& s, float v);
void style_set_padding(LayoutStyle& s, LengthPercentage v);
void style_set_margin_left(LayoutStyle& s, float v);
void style_set_flex_shrink(LayoutStyle& s, float v);
void style_set_flex(LayoutStyle& s, float grow);
void style_set_gap(LayoutStyle& s, float column, float row);
void style_set_inset(LayoutStyle& s, LengthPercentageAuto left, LengthPercentageAuto right,
                     LengthPercentageAuto top, LengthPercentageAuto bottom);
void style_set_border(LayoutStyle& s, float left, float right, float top, float bottom);
void style_set_aspect_ratio(LayoutStyle& s, float ratio);

// Overflow is written in place, in the compact fields and the full style when present.
void style_set_overflow(LayoutStyle& s, uint8_t overflow_x, uint8_t overflow_y);

}  // namespace zarn::layout
