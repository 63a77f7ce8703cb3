/*
 * Finds the rectangles that cover a byte range of a layout, and builds the painted boxes of text
 * marks from them. For each line the range touches, the overlapping atoms and boxes become
 * horizontal intervals, which are sorted, merged and given the line's vertical extent. Marks go
 * through the same path without inline boxes, then get their offset, outset and optional joining.
 */
#include "text_engine/src/line/range_rects.h"

#include <algorithm>
#include <cmath>

#include "text_engine/src/line/cursor.h"

namespace text_engine {

namespace {

// Picks the line by the caret's vertical middle; on an edge shared by two lines the earlier one
// wins. The layout must have at least one line, which the caller checks first.
uint32_t line_of_caret(const TextLayout& l, const CaretRect& r) {
  const double mid = (r.y0 + r.y1) * 0.5;
  for (uint32_t i = 0; i < l.lines.size(); ++i) {
    if (mid >= l.lines[i].top && mid <= l.lines[i].bottom) return i;
  }
  return mid < l.lines.front().top ? 0 : uint32_t(l.lines.size() - 1);
}

struct Interval {
  double x0, x1;
};

}  // namespace

std::vector<RangeRect> layout_range_rects(const TextLayout& l, uint64_t start, uint64_t end, bool include_boxes) {
  std::vector<RangeRect> out;
  if (start >= end || l.lines.empty()) return out;
  std::vector<uint32_t> lines;
  if (!l.boxes.empty()) {
    for (uint32_t i = 0; i < l.lines.size(); ++i) {
      if (l.lines[i].text_start < end && start < l.lines[i].text_end) lines.push_back(i);
    }
  } else {
    // The start leans to the text after it and the end to the text before it, so a range that ends
    // at a line break need not reach into the next line.
    const uint32_t first = line_of_caret(l, cursor_geometry(l, cursor_from_byte_index(l, start, false), 0));
    const uint32_t last = line_of_caret(l, cursor_geometry(l, cursor_from_byte_index(l, end, true), 0));
    for (uint32_t i = first; i <= last; ++i) lines.push_back(i);
  }
  for (uint32_t li : lines) {
    const LineRecord& line = l.lines[li];
    const double y0 = std::fmin(line.top, line.ink_top), y1 = std::fmax(line.bottom, line.ink_bottom);
    const std::vector<PlacedAtom> placed = placed_line_atoms(l, li);
    double e = 0;
    // A selected newline has no width of its own to show, so it gets a quarter of the text height:
    // ascent 12 and descent 4 give 4 units. The text_end > 0 test keeps the unsigned subtraction
    // from wrapping.
    if (line.break_reason == BreakReason::Newline && line.text_end > 0 && start <= line.text_end - 1 &&
        line.text_end - 1 < end) {
      for (const PlacedAtom& p : placed) {
        if (p.atom && p.atom->byte_end == line.text_end) {
          const RunRecord& run = l.data.runs[p.atom->run];
          e = (run.ascent + run.descent) * 0.25;
        }
      }
    }
    std::vector<Interval> iv;
    for (const PlacedAtom& p : placed) {
      if (p.atom) {
        // An atom that is only partly inside the range is covered whole.
        if (p.atom->byte_start < end && p.atom->byte_end > start) iv.push_back({p.x, double(p.x) + p.width});
        continue;
      }
      const InlineBox& box = l.boxes[p.box];
      if (!include_boxes || !(box.id & kBoxIsText) || !(box.width > 0)) continue;
      const uint64_t at = (box.id & 1) && box.position > 0 ? box.position - 1 : box.position;
      if (at >= start && at < end) iv.push_back({p.x, double(p.x) + box.width});
    }
    std::stable_sort(iv.begin(), iv.end(), [](const Interval& a, const Interval& b) { return a.x0 < b.x0; });
    std::vector<Interval> merged;
    for (const Interval& i : iv) {
      // Gaps of up to half a unit are closed: 0–10 and 10.4–20 become 0–20. The max keeps the
      // wider end when one interval lies inside another.
      if (!merged.empty() && merged.back().x1 + 0.5 >= i.x0) {
        merged.back().x1 = std::max(merged.back().x1, i.x1);
      } else {
        merged.push_back(i);
      }
    }
    if (!merged.empty()) {
      merged.back().x1 += e;
    } else if (e > 0) {
      // Only the newline of this line is in the range, so its strip stands alone after the
      // content.
      const double content_end = double(line.start_x) + line.offset + line.advance;
      merged.push_back({content_end, content_end + e});
    }
    for (const Interval& i : merged) {
      if (i.x0 < i.x1) out.push_back(RangeRect{i.x0, y0, i.x1, y1, li});
    }
  }
  return out;
}

void paint_text_marks(std::span<const TextMark> marks, const TextLayout& l, uint64_t text_len, double ox, double oy,
                      std::vector<MarkBox>& out, double scale) {
  for (const TextMark& mark : marks) {
    const uint64_t s = std::min<uint64_t>(mark.start, text_len), e = std::min<uint64_t>(mark.end, text_len);
    for (const RangeRect& r : layout_range_rects(l, s, e, false)) {
      MarkBox box;
      box.x0 = r.x0 + ox;
      box.x1 = r.x1 + ox;
      box.y0 = std::round(r.y0 + oy);
      box.y1 = std::round(r.y1 + oy);
      // The text's height comes from the tallest ascent and descent among the line's runs that the
      // mark touches, plus one scale unit on each side: baseline 20, ascent 12, descent 4 and
      // scale 1 give 7 to 25. With no such run the line's box stays.
      if (mark.fill_kind == 1 || mark.border_kind == 1) {
        const LineRecord& line = l.lines[r.line];
        float a = 0, d = 0;
        for (uint64_t i = line.item_start; i < line.item_end; ++i) {
          const LineItem& it = l.line_items[i];
          if (it.kind != 0 || !(it.text_start < e && s < it.text_end)) continue;
          a = std::max(a, l.data.runs[it.index].ascent);
          d = std::max(d, l.data.runs[it.index].descent);
        }
        if (a > 0 || d > 0) {
          box.y0 = std::round(line.baseline + oy - a - scale);
          box.y1 = std::round(line.baseline + oy + d + scale);
        }
      }
      box.x0 -= mark.outset * scale;
      box.x1 += mark.outset * scale;
      box.fill = mark.fill;
      box.border = mark.border;
      box.border_width = float(mark.border_width * scale);
      box.radii = mark.radii;
      // The previous box may come from an earlier mark, or from an earlier call that filled the
      // same vector. It is only widened, so it keeps its own fill, border and radii.
      if (mark.join && !out.empty()) {
        MarkBox& prev = out.back();
        if (std::fabs(prev.y0 - box.y0) <= 1.5 && std::fabs(prev.y1 - box.y1) <= 1.5 &&
            std::fabs(prev.x1 - box.x0) <= 1.5) {
          prev.x1 = std::max(prev.x1, box.x1);
          continue;
        }
      }
      out.push_back(box);
    }
  }
}

}  // namespace text_engine
