#pragma once
// Decorated ranges of a text (a fill with an optional border, as highlighted or code-styled
// spans) as rounded boxes behind the glyphs: one per line piece, neighbouring pieces of one line
// merged, each box as tall as the text it covers plus one pixel above and below.
#include <cstdint>
#include <span>
#include <vector>

#include "zarn-base/src/color.h"
#include "zarn/src/text/layout_data.h"
#include "zarn/src/text/text_box.h"

namespace zarn {

struct DecorationSpan {
  uint32_t border = 0;  // bit 0: outlined
  Color border_color{};
  float border_width = 0;  // logical px
  Color fill{};
  uint32_t start = 0, end = 0;
  float padding = 0;  // horizontal, logical px
};

// `s` takes logical px to layout units; (ox, oy) is the layout's origin.
void paint_text_decorations(const TextLayoutData& layout, std::span<const DecorationSpan> spans, uint32_t text_len,
                            float ox, float oy, float s, std::vector<TextBox>& out);

}  // namespace zarn
