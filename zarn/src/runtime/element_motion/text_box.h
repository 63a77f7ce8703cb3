#pragma once
// Where a text sits inside its element's box, as paint places it: a flight starts and lands there.
#include <array>

#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

// Logical pixels. `origin` is where the layout's own origin is drawn; the box starts at the
// leftmost glyph.
struct FlightTextBox {
  float x = 0, y = 0, width = 0, height = 0;
  float origin_x = 0, origin_y = 0;
  float line_height = 0;  // device pixels, rounded up
};

// The text of `el`, laid out as `layout`, inside `box` (x, y, w, h, logical px) at device scale
// `scale`: the element's insets taken off, aligned as the text asks, one line (or the layout)
// high, never wider than what is left of the box and never negative.
FlightTextBox layout_box_adjust(const ElementRecord& el, const ElementTextLayout& layout, std::array<float, 4> box,
                                float scale);

}  // namespace zarn
