#pragma once
// The rectangles that cover a byte range of a laid-out text (selections, link rings, marks),
// and the boxes of a text element's marks over them.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "text_engine/src/line/layout.h"
#include "zarn-base/src/color.h"

namespace text_engine {

struct RangeRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint32_t line = 0;
};

// Line by line, left to right within a line; touching pieces merged.
std::vector<RangeRect> layout_range_rects(const TextLayout& layout, uint64_t start, uint64_t end,
                                          bool include_boxes);

struct TextMark {
  uint32_t start = 0, end = 0;
  uint32_t fill_kind = 0;  // 1: the box spans the text's height, not the line's
  zarn::Color fill;
  uint32_t border_kind = 0;
  zarn::Color border;
  float border_width = 0;
  std::array<float, 4> radii{};
  float outset = 0;
  uint8_t join = 0;
};

// One box to paint: the painter turns it into a rounded-rectangle instance.
struct MarkBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  zarn::Color fill, border;
  float border_width = 0;
  std::array<float, 4> radii{};
};

void paint_text_marks(std::span<const TextMark> marks, const TextLayout& layout, uint64_t text_len, double origin_x,
                      double origin_y, std::vector<MarkBox>& out, double scale);

}  // namespace text_engine
