/*
 * Turns each decorated byte range into boxes appended to `out`, working from the rectangles the
 * text engine reports for the range. Height comes from the shaped runs the range touches on a
 * line, with the engine's rectangle as the fallback when no run gives one. Pieces are then joined
 * to the box before them when their text edges meet, which relies on the rectangles of one line
 * arriving one after another.
 */
#include "zarn/src/text/decorations.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "text_engine/src/line/range_rects.h"

namespace zarn {

void paint_text_decorations(const TextLayoutData& l, std::span<const DecorationSpan> spans, uint32_t text_len,
                            float ox, float oy, float s, std::vector<TextBox>& out) {
  for (const DecorationSpan& span : spans) {
    const uint32_t end = std::min(span.end, text_len);
    if (end <= span.start) continue;
    bool border = false;
    // With a visible fill only bit 0 asks for an outline; without one, any nonzero `border` does,
    // and zero leaves nothing to draw.
    if (span.fill.a > 0) {
      border = (span.border & 1) != 0;
    } else {
      if (span.border == 0) continue;
      border = true;
    }
    const float p = span.padding * s;
    // An index, since push_back may move the boxes. It starts empty for each span, so boxes of
    // different spans are not merged.
    std::optional<size_t> previous;
    uint32_t previous_line = 0;
    for (const text_engine::RangeRect& r : text_engine::layout_range_rects(l, span.start, end, false)) {
      // Written as a negated test so that a NaN width is skipped along with empty pieces.
      if (!(r.x1 - r.x0 > 0x1p-150)) continue;
      float top = std::round(float(r.y0) + oy), bottom = std::round(float(r.y1) + oy);
      if (r.line < l.lines.size()) {
        const auto& line = l.lines[r.line];
        float a = 0, d = 0;
        for (uint64_t i = line.item_start; i < line.item_end; ++i) {
          const auto& it = l.line_items[i];
          if (it.kind != 0 || !(it.text_start < end && span.start < it.text_end)) continue;
          a = std::fmax(a, l.data.runs[it.index].ascent);
          d = std::fmax(d, std::fabs(l.data.runs[it.index].descent));
        }
        if (a > 0 || d > 0) {
          top = std::round(line.baseline + oy - a - s);
          bottom = std::round(line.baseline + oy + d + s);
        }
      }
      const float x = float(r.x0) + ox - p, w = float(r.x1 - r.x0) + 2 * p, h = std::fmax(0.0f, bottom - top);
      if (previous && previous_line == r.line) {
        TextBox& b = out[*previous];
        // Both boxes carry padding, so touching texts overlap by 2 * p. With p = 2 and texts
        // meeting at 50, the old box ends at 52 and x is 48: 52 - 48 - 4 = 0, and they merge.
        if (std::fabs(b.x + b.width - x - 2 * p) < 1) {
          if (h > b.height) {
            b.y = top;
            b.height = h;
          }
          b.width = x + w - b.x;
          continue;
        }
      }
      TextBox b;
      b.kind = border ? 1 : 0;
      if (border) {
        b.outline = span.border_color;
        b.outline_width = span.border_width * s;
      }
      b.x = x;
      b.y = top;
      b.width = w;
      b.height = h;
      b.fill = span.fill;
      b.radii = {4 * s, 4 * s, 4 * s, 4 * s};
      b.last_byte = end - 1;
      previous = out.size();
      previous_line = r.line;
      out.push_back(b);
    }
  }
}

}  // namespace zarn
