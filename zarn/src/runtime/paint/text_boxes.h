#pragma once
// The plain rectangles drawn under and over a text's glyphs, collected per text element into
// one box list before they become instances: span backgrounds (merged across the runs of one
// span) and underlines, strike-throughs, pills around inline objects with their icons, and the
// places of inline images. Positions are layout positions plus the text's origin; sizes given in
// logical pixels are scaled by the text's layout scale. UI thread only; nothing is kept.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn-base/src/color.h"
#include "zarn/src/instance/instance_pack.h"
#include "zarn/src/text/ranged_records.h"
#include "zarn/src/text/layout_data.h"
#include "zarn/src/text/line_break.h"
#include "zarn/src/text/span.h"
#include "zarn/src/text/text_box.h"

namespace zarn {

struct PillIconPlacement {
  const IconDesc* icon = nullptr;
  float x = 0, y = 0;  // top-left corner of the icon square
  uint32_t size = 0;
  std::optional<TextColor> color;  // none: the text's colour
};

struct InlineImagePlacement {
  uint64_t object = 0;  // into the objects handed to the collector
  float x = 0, y = 0;
  float size = 0;  // side of the image square
};

// Span backgrounds (outlined by the last outline record over the span) with corner radius r
// (logical px), and span underlines; an underline of alpha 0 takes the span's text colour, else
// `text_color` when given. Brush k names span k − 1.
void text_span_boxes(const TextLayoutData& layout, std::span<const TextSpan> spans,
                     std::span<const OutlineRecord> outlines, float r, float s, float ox, float oy,
                     std::vector<TextBox>& boxes, std::optional<Color> text_color = std::nullopt);

// One line per piece of each record's range, in the record's colour (bit 0 of its flags), else
// the first span over it that has a text colour, else `color`.
void text_strike_boxes(const TextLayoutData& layout, std::span<const TextSpan> spans,
                       std::span<const RangeRecord> strikes, Color color, float s, float ox, float oy,
                       std::vector<TextBox>& boxes);

// Pills around the content of inline objects without an image, one box per line they cover,
// and the icon at the pill's start. `font_size` is the text's base size in logical px.
void text_pill_boxes(const TextLayoutData& layout, std::span<const InlineObject> objects, float ox, float oy,
                     Color background, std::vector<TextBox>& boxes, float font_size, float s,
                     std::vector<PillIconPlacement>& icons);

// Squares for inline objects with an image, at their opening marker, centred on the middle of
// the surrounding text.
void inline_image_placements(const TextLayoutData& layout, std::span<const InlineObject> objects, float ox,
                             float oy, std::vector<InlineImagePlacement>& placements, float s);

}  // namespace zarn
