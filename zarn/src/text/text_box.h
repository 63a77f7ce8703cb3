#pragma once
// One rectangle drawn under or over a text's glyphs: span backgrounds and underlines, strike-
// throughs, pills, decorations and marks all land in one list per text element, which the text
// painter orders and turns into instances.
#include <array>
#include <cstdint>

#include "zarn-base/src/color.h"

namespace zarn {

struct TextBox {
  uint32_t kind = 0;  // 0 filled, 1 filled and outlined
  Color outline{};    // straight; kind 1 only
  float outline_width = 0;
  float x = 0, y = 0, width = 0, height = 0;  // pixels
  Color fill{};  // straight
  std::array<float, 4> radii{};  // top-left, top-right, bottom-right, bottom-left
  // The last text byte a span background or decoration covers (0 for other boxes): a streamed
  // reveal fades the box in with it.
  uint32_t last_byte = 0;
};

}  // namespace zarn
