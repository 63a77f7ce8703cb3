#pragma once
// Geometry of an element's text in element byte offsets, whether it was laid out as one
// layout or as paragraphs: range rectangles (with the box of a selected paragraph break),
// caret rectangles and vertical caret moves that keep their column.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "text_engine/src/line/cursor.h"
#include "zarn/src/text/ranged_records.h"
#include "zarn/src/text/paragraph_set.h"

namespace zarn {

// Layout units: device px from the text's origin, paragraphs stacked by their y.
struct RangeRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float baseline = 0;  // of the line the rectangle lies on
};

// One paragraph as the offset mappings see it; a whole-text view maps nothing.
struct ParagraphView {
  std::span<const std::pair<uint32_t, uint32_t>> objects{};
  uint64_t start = 0;
  uint64_t end = 0;
  size_t index = 0;
  const TextLayoutData* layout = nullptr;
  uint8_t direction = 0;
  bool whole_text = false;
};

ParagraphView paragraph_view(const TextParagraphs& set, size_t index);

// The paragraph that holds an offset: the first whose end is at or after it, else the last.
size_t paragraph_of(const TextParagraphs& set, uint64_t offset);

// Element offset → offset in the paragraph's layout text (three bytes per isolation mark).
uint64_t paragraph_layout_offset(const ParagraphView& view, uint64_t offset);
// Layout text offset → element offset; positions inside a mark go to the object's edge.
uint64_t paragraph_element_offset(const ParagraphView& view, uint64_t layout_offset);

std::vector<RangeRect> paragraphs_range_rects(const ElementTextLayout& layout, uint64_t start, uint64_t end,
                                              bool objects);
text_engine::CaretRect paragraphs_caret_rect(const ElementTextLayout& layout, uint64_t offset, bool upstream,
                                             float caret_width);
// (offset, goal x) one line down or up; none below the last line.
std::optional<std::pair<uint64_t, float>> paragraphs_caret_vertical(const ElementTextLayout& layout, uint64_t offset,
                                                                    bool down, bool goal_given, float goal_x);

// One caret step in display order (by word: to the next word stop). `moved` is the new offset and
// its affinity (true: upstream); none where the layout cannot step visually, at the ends of a
// line or paragraph, and the caller steps logically in the paragraph's direction (`rtl`).
struct CaretVisualStep {
  std::optional<std::pair<uint64_t, bool>> moved;
  bool rtl = false;
};
// Whether the paragraph holding the offset runs right to left.
bool paragraphs_rtl_at(const ElementTextLayout& layout, uint64_t offset);

CaretVisualStep paragraphs_caret_visual_step(const ElementTextLayout& layout, uint64_t offset, bool upstream,
                                             bool rightward, bool word);

std::optional<std::pair<uint64_t, uint64_t>> paragraph_local_range(const ParagraphView& view, uint64_t start,
                                                                   uint64_t end);
// The records that fall in the paragraph, with local ranges (records marked absent, kind
// word 2, never); a whole-text view gives the records themselves.
std::span<const RangeRecord> paragraph_local_spans(const ParagraphView& view, std::span<const RangeRecord> records,
                                                   std::vector<RangeRecord>& storage);

}  // namespace zarn
