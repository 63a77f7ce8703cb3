/*
 * Turns selected byte ranges into rectangles in window logical pixels. Both routes end in
 * record_rects, which clamps a range to the text, maps it onto the shown text when part is elided,
 * and scales the rectangles the paragraph layout gives back. The current selection goes by element
 * index and the element's text frame; keyed ranges carry it by key path to another table, whose
 * laid-out rectangles serve as frames.
 */
#include "zarn/src/runtime/selection/rects.h"

#include <algorithm>

#include "zarn/src/text/ranged_records.h"
#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/virtual/list_state.h"
#include "zarn/src/runtime/selection/ranges.h"
#include "zarn/src/runtime/selection/selectable.h"
#include "zarn/src/text/paragraph_geometry.h"

namespace zarn {

namespace {

// A source byte on the shown text: an end inside the elided part covers the ellipsis.
uint64_t shown_offset(uint64_t x, int64_t f, int64_t g, bool end) {
  // Signed, because f - g is negative. With f = 10 and g = 50, byte 30 becomes 10 as a start and
  // 10 + kEllipsisBytes as an end, while byte 55 becomes 15 + kEllipsisBytes either way.
  const int64_t v = int64_t(x);
  if (!(f < v)) return x;
  if (v < g) return uint64_t(end ? f + kEllipsisBytes : f);
  return uint64_t(v + f - g + kEllipsisBytes);
}

}  // namespace

namespace {

void record_rects(const ElementRecord& r, const TextFrame& frame, float scale, uint64_t a,
                  uint64_t b, std::vector<SelectionRect>& out) {
  const TextContent* t = r.text.get();
  if (!t || !r.text_layout) return;
  const uint64_t len = t->text.size();
  uint64_t end = std::min(len, b);
  // Emptiness is judged on source bytes, before the mapping: a range wholly inside the elided part
  // still covers the ellipsis.
  if (a >= end) return;
  uint64_t start = std::min(len, a);
  if (r.truncation()) {
    const int64_t f = int64_t(r.truncation()->prefix_end), g = int64_t(r.truncation()->suffix_start);
    start = shown_offset(start, f, g, false);
    end = shown_offset(end, f, g, true);
  }
  const TextOrigin o =
      record_text_origin(r, scale, TextFrame{frame.x0, frame.y0, frame.x1, frame.y1, 1.0f});
  // A scale of zero or less counts as 1, which keeps the divisions defined. Only the layout's
  // rectangles are divided: at scale 2 a piece from 30 to 50 with origin x 100 gets x 115 and
  // width 10.
  const double k = scale > 0 ? scale : 1.0;
  for (const RangeRect& p : paragraphs_range_rects(*r.text_layout, start, end, true)) {
    out.push_back({float(p.x0 / k) + o.x, float(p.y0 / k) + o.y, float((p.x1 - p.x0) / k),
                   float((p.y1 - p.y0) / k)});
  }
}

}  // namespace

void selection_rects(const SelectionView& rt, uint32_t element, uint64_t a, uint64_t b,
                     std::vector<SelectionRect>& out) {
  record_rects(rt.elements.at(element), element_text_frame(rt, element), rt.request.scale,
               a, b, out);
}

std::vector<KeyedRange> selection_keyed_ranges(const SelectionView& rt) {
  std::vector<KeyedRange> out;
  for (const SelectedRange& s : selection_element_ranges(rt))
    out.push_back({rt.elements[s.element].key_path, s.start, s.end});
  return out;
}

std::vector<SelectionRect> keyed_range_rects(std::span<const ElementRecord> table, float scale,
                                             std::span<const KeyedRange> ranges) {
  std::vector<SelectionRect> out;
  for (const KeyedRange& k : ranges) {
    auto it = std::find_if(table.begin(), table.end(),
                           [&](const ElementRecord& r) { return r.key_path == k.key; });
    // A key that is not in this table drops its range without disturbing the others.
    if (it == table.end()) continue;
    // Not presented yet: the laid-out rectangle is where it will be drawn.
    const TextFrame frame{it->abs_rect[0], it->abs_rect[1], it->abs_rect[2], it->abs_rect[3], 1};
    record_rects(*it, frame, scale, k.start, k.end, out);
  }
  return out;
}

std::vector<SelectionRect> selection_overlay_rects(const SelectionView& rt) {
  std::vector<SelectionRect> out;
  for (const SelectedRange& s : selection_element_ranges(rt))
    selection_rects(rt, s.element, s.start, s.end, out);
  return out;
}

}  // namespace zarn
