/*
 * Turns a laid-out text and its element's box into the rectangle its glyphs cover. The glyph runs
 * give the horizontal extent, insets and alignment give the left edge, and the line height is
 * rounded up in device pixels and then brought back to logical ones. The element must have a text.
 */
#include "zarn/src/runtime/element_motion/text_box.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "text_engine/src/line/line_items.h"

namespace zarn {

namespace {

// The horizontal extent of the layout's glyph runs, layout units.
void glyph_extent(const TextLayoutData& l, float& lo, float& hi) {
  for (uint32_t line = 0; line < l.lines.size(); ++line) {
    text_engine::LineItemsIter it = text_engine::line_items(l, line);
    while (auto e = text_engine::line_items_next(it)) {
      const auto* run = std::get_if<text_engine::GlyphRunView>(&*e);
      if (!run) continue;
      lo = std::min(lo, run->x);
      hi = std::max(hi, run->x + run->advance);
    }
  }
}

}  // namespace

FlightTextBox layout_box_adjust(const ElementRecord& el, const ElementTextLayout& layout, std::array<float, 4> box,
                                float scale) {
  const TextContent& text = *el.text.get();
  const float s = scale > 0 ? scale : 1;
  // An inverted range, so the first run sets both ends. If it is still inverted afterwards there
  // were no glyph runs, and the layout's full width is used.
  float lo = std::numeric_limits<float>::infinity(), hi = -lo;
  float width = 0, height = 0;
  bool rtl = false;
  if (const TextLayout* single = std::get_if<TextLayout>(&layout)) {
    glyph_extent(**single, lo, hi);
    width = (*single)->width;
    height = (*single)->height;
    rtl = ((*single)->base_rtl & 1) != 0;
  } else {
    const TextParagraphs& p = *std::get<ParagraphsHandle>(layout);
    for (const ParagraphEntry& e : p.entries) glyph_extent(*e.layout, lo, hi);
    width = p.width;
    height = p.height;
    rtl = !p.entries.empty() && p.entries.front().direction == 1;
  }
  if (!(lo <= hi)) {
    lo = 0;
    hi = width;
  }

  // The painted text aligns its width rounded up to whole device pixels.
  const float w = std::ceil(width * s) / s;
  const float box_right = box[0] + box[2];
  float left = box[0] + el.insets()[0];
  const float right = box_right - el.insets()[2];
  // A wrapped text places its own lines; the others sit where their alignment puts them.
  if (text.wrap_a == 0) {
    if (text.wrap_c == 1) {
      // Between 10 and 210, a text 100 wide starts at 60.
      left += (right - left - w) * 0.5f;
    } else if ((text.wrap_c >= 2 && !rtl) || (text.wrap_c == 0 && rtl)) {
      left = right - w;
    }
  }

  const TextStyle& style = text.base;
  // Size 16 with no line height set, at scale 1.5, gives 16 * 1.25 * 1.5 = 30; a layout 22 high
  // raises that to 33.
  const float lh = std::max((style.line_height > 0 ? style.line_height : style.size * 1.25f) * s, height * s);
  const float line_height = std::ceil(lh);

  FlightTextBox out;
  out.x = lo + left;
  out.y = box[1] + el.insets()[1];
  // The leftmost glyph may start past the right inset, so the width is cut to the room left and
  // floored at 0.
  out.width = std::max(std::min(hi - lo, right - out.x), 0.0f);
  out.height = std::min(line_height / s, box[3] - el.insets()[1] - el.insets()[3]);
  out.origin_x = left;
  out.origin_y = out.y;
  out.line_height = line_height;
  return out;
}

}  // namespace zarn
