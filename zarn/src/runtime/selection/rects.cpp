#include "zarn/src/runtime/selection/rects.h"

#include <algorithm>

#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/selection/ranges.h"
#include "zarn/src/runtime/selection/selectable.h"
#include "zarn/src/text/paragraph_geometry.h"

namespace zarn {

namespace {

constexpr int64_t kEllipsis = 3;  // bytes of "…"

// A source byte on the shown text: an end inside the elided part covers the ellipsis.
uint64_t shown_offset(uint64_t x, int64_t f, int64_t g, bool end) {
  const int64_t v = int64_t(x);
  if (!(f < v)) return x;
  if (v < g) return uint64_t(end ? f + kEllipsis : f);
  return uint64_t(v + f - g + kEllipsis);
}

}  // namespace

void selection_rects(const Runtime& rt, uint32_t element, uint64_t a, uint64_t b,
                     std::vector<SelectionRect>& out) {
  const ElementRecord& r = rt.build.elements.at(element);
  const TextContent* t = r.text.get();
  if (!t || !r.text_layout) return;
  const uint64_t len = t->text.size();
  uint64_t end = std::min(len, b);
  if (a >= end) return;
  uint64_t start = std::min(len, a);
  if (r.truncation) {
    const int64_t f = int64_t(r.truncation->prefix_end), g = int64_t(r.truncation->suffix_start);
    start = shown_offset(start, f, g, false);
    end = shown_offset(end, f, g, true);
  }
  const TextFrame frame = element_text_frame(rt, element);
  const TextOrigin o =
      element_text_origin(rt, element, TextFrame{frame.x0, frame.y0, frame.x1, frame.y1, 1.0f});
  const double k = rt.request.scale > 0 ? rt.request.scale : 1.0;
  for (const RangeRect& p : paragraphs_range_rects(*r.text_layout, start, end, true)) {
    out.push_back({float(p.x0 / k) + o.x, float(p.y0 / k) + o.y, float((p.x1 - p.x0) / k),
                   float((p.y1 - p.y0) / k)});
  }
}

std::vector<SelectionRect> selection_all_rects(const Runtime& rt) {
  std::vector<SelectionRect> out;
  for (const SelectedRange& s : selection_element_ranges(rt))
    selection_rects(rt, s.element, s.start, s.end, out);
  return out;
}

}  // namespace zarn
