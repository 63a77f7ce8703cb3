/*
 * Breaks a layout's text into lines, with paragraph indents and with pills kept in one piece. A
 * pill is a pair of object boxes, an even id that opens it and the next id that closes it. Text
 * with neither goes straight to the engine's breaker. Otherwise IndentBreaker breaks all lines,
 * looks for pills that do not fit, forces another width on their lines and breaks again, for a
 * limited number of passes.
 */
#include "zarn/src/text/line_break.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "text_engine/src/line/line_break.h"
#include "text_engine/src/line/line_items.h"

namespace zarn {

namespace {

using text_engine::kUnbounded;

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
float round_away(float v) { return std::round(v); }

// A width for one line, with the line counted from the start of its paragraph. It records either
// the room a pass had or a width forced on later passes.
struct LineWidth {
  uint64_t paragraph = 0;
  uint64_t line = 0;
  float width = 0;
};

struct PlacedBox {
  uint64_t id = 0;
  float x = 0;  // from the start of the line's content
  float width = 0;
};

std::vector<PlacedBox> line_object_boxes(const TextLayoutData& layout, uint32_t line) {
  std::vector<PlacedBox> out;
  const text_engine::LineRecord& rec = layout.lines[line];
  text_engine::LineItemsIter it = text_engine::line_items(layout, line);
  while (auto e = text_engine::line_items_next(it)) {
    const auto* box = std::get_if<text_engine::PositionedBox>(&*e);
    if (!box || !(box->id & kObjectBoxBit)) continue;
    // Taking off the line's start and offset makes x comparable with the line's width.
    out.push_back(PlacedBox{box->id, box->x - rec.start_x - rec.offset, box->width});
  }
  return out;
}

const PlacedBox* find_box(const std::vector<PlacedBox>& boxes, uint64_t id) {
  for (const PlacedBox& b : boxes) {
    if (b.id == id) return &b;
  }
  return nullptr;
}

// The corrected width of a line whose pills do not fit, or none when nothing can move them.
std::optional<float> pill_width(const TextLayoutData& layout, uint32_t line, float width,
                                const std::vector<PlacedBox>& boxes, size_t b) {
  const PlacedBox& open = boxes[b];
  const PlacedBox* close = find_box(boxes, open.id + 1);
  // The pill closes on this line within half a pixel of the width, so it fits.
  if (close && close->x + close->width <= width + 0.5f) return std::nullopt;
  if (!close && open.x < 0.5f) {
    // The pill starts the line: widen when only its closing box wrapped to the next line.
    if (line + 1 >= layout.lines.size()) return std::nullopt;
    const std::vector<PlacedBox> next = line_object_boxes(layout, line + 1);
    const PlacedBox* wrapped = find_box(next, open.id + 1);
    if (!wrapped || wrapped->x >= 0.5f) return std::nullopt;
    // Makes room for the closing box as well: an advance of 90 and a wrapped box 6 wide at x = 0
    // give 97.
    return layout.lines[line].advance + wrapped->x + wrapped->width + 1.0f;
  }
  // Cut inside the first of the pills that touch this one, so that they move together.
  size_t cur = b;
  // Steps back one pill at a time while the box before is a closing one, ends within half a pixel
  // of this start and has its opening box just before it.
  while (cur >= 2 && (boxes[cur - 1].id & 1) && std::fabs(boxes[cur - 1].x + boxes[cur - 1].width - boxes[cur].x) <= 0.5f &&
         boxes[cur - 2].id == (boxes[cur - 1].id & ~uint64_t(1))) {
    cur -= 2;
  }
  // The group already starts the line, so a narrower width could not move it down.
  if (boxes[cur].x < 0.5f) return std::nullopt;
  // Half of the opening box no longer fits, so it wraps: at x = 80 and 6 wide, the line is cut at
  // 83.
  return boxes[cur].x + 0.5f * boxes[cur].width;
}

struct IndentBreaker {
  TextLayoutData& layout;
  std::span<const BlockIndent> indents;
  IndentConstants k;
  float scale;
  std::optional<float> max_width;
  float m;  // the layout's max advance
  // From the last pass only, in the order of layout.lines; the overrides below add up over the
  // passes.
  std::vector<LineWidth> widths;
  std::vector<LineWidth> overrides;

  void pass() {
    widths.clear();
    text_engine::LineBreaker b = text_engine::line_breaker_new(layout);
    b.layout_max_advance = m;
    uint64_t p = 0, l = 0;
    for (;;) {
      const ParagraphIndent ind = paragraph_indent(k, indents, p, scale);
      // At least 1, even when the indents use up the whole width.
      const float avail = max_width ? std::max(*max_width - ind.start - ind.end, 1.0f) : kUnbounded;
      float w = std::min(m, avail);
      // Recorded before any override, because pill_width must judge against the room the line
      // really has.
      widths.push_back(LineWidth{p, l, w});
      // Newest first, so a later correction of a line replaces an earlier one.
      for (size_t i = overrides.size(); i-- > 0;) {
        if (overrides[i].paragraph == p && overrides[i].line == l) {
          w = overrides[i].width;
          break;
        }
      }
      b.line_start_x = ind.start;
      // An override may widen a line beyond m, so the layout's limit is raised with it for this
      // line.
      b.layout_max_advance = std::isnan(w) ? m : std::max(m, w);
      b.line_max_advance = w;
      const text_engine::BreakResult r = text_engine::break_next_line(b);
      if (std::holds_alternative<std::monostate>(r)) break;
      if (const auto* line = std::get_if<text_engine::CommittedLine>(&r)) {
        if (line->reason == text_engine::BreakReason::Newline) {
          ++p;
          l = 0;
        } else {
          ++l;
        }
      } else {
        // A box outside the flow: step past it.
        ++b.metrics.item_index;
        b.metrics.item_end = b.metrics.item_index;
        // No line was committed, so its width goes too, and widths keeps matching layout.lines.
        widths.pop_back();
      }
    }
    b.layout_max_advance = m;
    text_engine::line_breaker_finish(b);
  }

  // Adds the overrides this pass calls for; false when it needs none.
  bool correct() {
    bool added = false;
    // One correction per paragraph and pass: it can move all the lines after it, so what was
    // measured on them no longer holds.
    std::vector<uint64_t> changed;
    for (uint32_t line = 0; line < layout.lines.size() && line < widths.size(); ++line) {
      const LineWidth lw = widths[line];
      if (std::find(changed.begin(), changed.end(), lw.paragraph) != changed.end()) continue;
      const std::vector<PlacedBox> boxes = line_object_boxes(layout, line);
      for (size_t b = 0; b < boxes.size(); ++b) {
        // Closing boxes are handled with the box that opens them.
        if (boxes[b].id & 1) continue;
        const std::optional<float> w = pill_width(layout, line, lw.width, boxes, b);
        if (!w) continue;
        const bool known = std::any_of(overrides.begin(), overrides.end(), [&](const LineWidth& o) {
          return o.paragraph == lw.paragraph && o.line == lw.line && o.width == *w;
        });
        // This width was already asked for; adding it again would only cost a pass.
        if (known) continue;
        overrides.push_back(LineWidth{lw.paragraph, lw.line, *w});
        changed.push_back(lw.paragraph);
        added = true;
        break;
      }
    }
    return added;
  }
};

}  // namespace

IndentConstants indent_constants(float size, float scale) {
  IndentConstants k;
  // The code inset is scaled here, while the other two are scaled in paragraph_indent. Size 16 at
  // scale 2 gives 24, 18 and 23.
  k.code_inset = round_away(std::max(round_away(0.75f * size), 10.0f) * scale);
  k.quote_indent = std::max(round_away(1.1f * size), 14.0f);
  k.list_step = std::max(round_away(1.45f * size), 18.0f);
  return k;
}

ParagraphIndent paragraph_indent(const IndentConstants& k, std::span<const BlockIndent> indents, uint64_t paragraph,
                                 float scale) {
  if (paragraph >= indents.size()) return {};
  const BlockIndent& b = indents[paragraph];
  switch (b.kind) {
    case 1:
    case 2:
      // Level 0 is one step in, and levels from 3 up share four steps. Level 1 with a step of 23
      // at scale 2 gives 92.
      return {round_away(float(std::min<int>(b.level, 3) + 1) * k.list_step * scale), 0};
    case 3:
      return {round_away(k.quote_indent * scale), 0};
    case 4:
      return {k.code_inset, k.code_inset};
    default:
      return {};
  }
}

bool has_object_boxes(const TextLayoutData& layout) {
  return std::any_of(layout.boxes.begin(), layout.boxes.end(),
                     [](const text_engine::InlineBox& b) { return (b.id & kObjectBoxBit) != 0; });
}

void break_lines_with_indents(TextLayoutData& layout, std::span<const BlockIndent> indents, float size, float scale,
                              std::optional<float> max_width) {
  const uint64_t n = uint64_t(std::count_if(layout.boxes.begin(), layout.boxes.end(), [](const text_engine::InlineBox& b) {
    return (b.id & kObjectBoxBit) != 0;
  }));
  IndentBreaker br{layout, indents, indent_constants(size, scale), scale, max_width, max_width.value_or(kUnbounded),
                   {}, {}};
  // One pass is enough without a width limit or without two boxes to form a pill. Otherwise the
  // count grows with the boxes, 4 giving 5, up to kMaxPillPasses.
  const uint64_t passes = (!max_width || n < 2) ? 1 : std::min<uint64_t>(n | 1, kMaxPillPasses);
  for (uint64_t i = 0; i < passes; ++i) {
    br.pass();
    // The last pass is not corrected, since no pass would follow to apply the overrides.
    if (i + 1 == passes || !br.correct()) break;
  }
}

void break_text_lines(TextLayoutData& layout, const LineBreakParams& params) {
  if (params.indent_active || has_object_boxes(layout)) {
    break_lines_with_indents(layout, params.indents, params.size, params.scale, params.max_width);
  } else {
    text_engine::break_all_lines(layout, params.max_width);
  }
}

}  // namespace zarn
