/*
 * Turns a finished text layout into plain boxes and icon or image squares, appended to vectors the
 * caller owns. Each collector walks the layout's lines and visits a line's glyph runs and marker
 * boxes through for_line_items. A run is tied to its span by its style's brush, and to an inline
 * object by the text bytes that run_bytes recovers from its clusters. Edges are mostly rounded to
 * whole pixels after the origin is added, so neighbouring boxes meet cleanly.
 */
#include "zarn/src/runtime/paint/text_boxes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <variant>

#include "text_engine/src/line/line_items.h"
#include "text_engine/src/line/range_rects.h"

namespace zarn {

namespace {

using text_engine::GlyphRunView;
using text_engine::LineElement;
using text_engine::PositionedBox;
using text_engine::RunRecord;

Color color_of(const TextColor& c) { return {c[0], c[1], c[2], c[3]}; }

// The text bytes of a glyph run piece.
std::pair<uint64_t, uint64_t> run_bytes(const TextLayoutData& l, const GlyphRunView& v) {
  // Starting with lo at the maximum and hi at 0 leaves lo > hi when no cluster holds a character,
  // which yields the empty range {0, 0}. Taking the minimum and maximum makes the result
  // independent of the order the clusters are in.
  uint64_t lo = std::numeric_limits<uint64_t>::max(), hi = 0;
  for (uint32_t c = v.cluster_start; c < v.cluster_end && c < l.data.clusters.size(); ++c) {
    const auto& cl = l.data.clusters[c];
    if (cl.char_start >= cl.char_end) continue;
    const auto& last = l.data.chars[cl.char_end - 1];
    lo = std::min<uint64_t>(lo, l.data.chars[cl.char_start].offset);
    // The low two bits of `bits` are the character's byte length less one: offset 10 with bits 2
    // ends at byte 13.
    hi = std::max<uint64_t>(hi, uint64_t(last.offset) + (last.bits & 3) + 1);
  }
  if (lo > hi) return {0, 0};
  return {lo, hi};
}

const RunRecord& run_of(const TextLayoutData& l, const GlyphRunView& v) { return l.data.runs[v.run]; }

// The span a run's brush names, or none.
const TextSpan* span_of(const TextLayoutData& l, const GlyphRunView& v, std::span<const TextSpan> spans) {
  if (v.style >= l.styles.size()) return nullptr;
  const uint32_t brush = l.styles[v.style].brush;
  // Brush 0 means no span, so brush 3 names spans[2]. A brush beyond the spans is treated as no
  // span.
  if (brush == 0 || brush - 1 >= spans.size()) return nullptr;
  return &spans[brush - 1];
}

float content_left(const text_engine::LineRecord& line) { return line.start_x + line.offset; }
float content_right(const text_engine::LineRecord& line) {
  // Trailing whitespace is left out, so a pill that runs to the line's end stops at its last
  // visible content.
  return content_left(line) + line.advance - line.trailing_whitespace;
}

template <class F>
void for_line_items(const TextLayoutData& l, uint32_t line, F&& f) {
  // Each call makes its own iterator, so a callback may walk the same line again, as the underline
  // measurement does.
  text_engine::LineItemsIter it = text_engine::line_items(l, line);
  while (std::optional<LineElement> e = text_engine::line_items_next(it)) f(*e);
}

bool object_marker(uint64_t id) { return (id & kObjectBoxBit) != 0; }
// With the marker bit cleared, bit 0 tells an object's two markers apart (clear for the opening
// one) and the rest is its index: 6 and 7 both belong to object 3.
uint64_t object_index(uint64_t id) { return (id & ~kObjectBoxBit) >> 1; }

// Adjacent runs of one span (split by fallback, bidi or shaping) make one box: the box appended
// last takes the next run in when it looks the same, overlaps it vertically and ends where the
// run's padded box starts.
bool absorb(TextBox& p, const TextBox& b, float pad) {
  // The outline counts only for kind 1. One corner is enough to compare, because text_span_boxes
  // gives all four the same radius.
  const bool same_look = p.fill == b.fill && p.kind == b.kind &&
                         (b.kind != 1 || (p.outline == b.outline && p.outline_width == b.outline_width)) &&
                         std::fabs(p.radii[0] - b.radii[0]) < 0.001f;
  if (!same_look || !(p.y < b.y + b.height && p.y + p.height > b.y)) return false;
  // Both boxes carry padding, so touching runs overlap by twice the pad. With pad 4, runs 10..50
  // and 50..80 give boxes 6..54 and 46..84; 54 - 46 - 8 is 0, and they merge into 6..84. The 1.5
  // allows for rounding of the edges.
  if (!(std::fabs(p.x + p.width - b.x - 2 * pad) < 1.5f)) return false;
  // The wider box decides the height, so a short fallback run doesn't change the height of a long
  // one.
  if (b.width > p.width) {
    p.y = b.y;
    p.height = b.height;
  }
  p.width = b.x + b.width - p.x;
  p.last_byte = std::max(p.last_byte, b.last_byte);
  return true;
}

// The larger of two floats; the other one when either is NaN.
float fmax_nan(float a, float b) { return std::fmax(a, b); }

}  // namespace

void text_span_boxes(const TextLayoutData& l, std::span<const TextSpan> spans, std::span<const OutlineRecord> outlines,
                     float r, float s, float ox, float oy, std::vector<TextBox>& boxes,
                     std::optional<Color> text_color) {
  const bool any = std::any_of(spans.begin(), spans.end(), [](const TextSpan& t) { return t.background || t.underline; });
  if (!any || l.lines.empty()) return;
  const float R = r * s;
  const float T = std::fmax(s, 1.0f);
  // An index, not a pointer: push_back may move the boxes, and underlines may be appended between
  // two backgrounds that still merge.
  std::optional<size_t> last_background;
  for (uint32_t li = 0; li < l.lines.size(); ++li) {
    const auto& line = l.lines[li];
    float line_right = -std::numeric_limits<float>::infinity();
    bool measured = false;
    for_line_items(l, li, [&](const LineElement& e) {
      const GlyphRunView* v = std::get_if<GlyphRunView>(&e);
      if (!v) return;
      const TextSpan* span = span_of(l, *v, spans);
      if (!span) return;
      const RunRecord& run = run_of(l, *v);
      const uint64_t run_end = run_bytes(l, *v).second;
      if (span->background) {
        TextBox box;
        // There is no break, so the last overlapping outline wins. The test uses the whole span,
        // not the run, so every piece of a span gets the same outline and absorb can still join
        // them.
        for (const OutlineRecord& o : outlines) {
          if (o.width > 0 && o.start < span->end && span->start < o.end) {
            box.kind = 1;
            box.outline = color_of(o.color);
            box.outline_width = o.width * s;
          }
        }
        const float h = run.cap_height ? *run.cap_height : 0.7f * run.font_size;
        const float by = line.baseline + oy;
        // The box height follows the capitals, not the line height: cap height 20 on a baseline at
        // 100 gives 73 to 111.
        const float top = std::round(by - 1.35f * h), bottom = std::round(by + 0.55f * h);
        const float pad = span->background_padding * s;
        const float left = std::round(v->x + ox - pad), right = std::round(v->x + ox + v->advance + pad);
        const uint64_t end = std::min<uint64_t>(span->end, run_end);
        box.x = left;
        box.y = top;
        box.width = right - left;
        box.height = bottom - top;
        box.fill = color_of(*span->background);
        box.radii = {R, R, R, R};
        // The guard keeps a run without bytes from wrapping 0 - 1 to a huge offset.
        box.last_byte = end == 0 ? 0 : uint32_t(end - 1);
        if (!last_background || !absorb(boxes[*last_background], box, pad)) {
          last_background = boxes.size();
          boxes.push_back(box);
        }
      }
      // A rich field's underline follows the text it is under.
      std::optional<Color> under;
      if (span->underline && (*span->underline)[3] > 0)
        under = color_of(*span->underline);
      else if (span->underline && span->color)
        under = color_of(*span->color);
      else if (span->underline)
        under = text_color;
      // Stays empty when the underline has alpha 0 and neither the span nor the caller supplies a
      // colour; nothing is drawn then.
      if (under) {
        // Measured at the line's first underline only, over all its glyph runs, since the last one
        // need not be underlined.
        if (!measured) {
          measured = true;
          float m = 0;
          for_line_items(l, li, [&](const LineElement& e2) {
            if (const GlyphRunView* w = std::get_if<GlyphRunView>(&e2)) m = std::fmax(m, w->x + w->advance);
          });
          line_right = m - 0.01f;
        }
        const float y = std::round(line.baseline + oy + 2 * s);
        const float run_right = v->x + v->advance;
        // Inner runs round to the nearest pixel, as the next run's left edge does, so adjoining
        // underlines neither gap nor overlap. The line's last run rounds up to cover its final
        // glyph: an end at 50.3 becomes 51 there but 50 elsewhere. Taking off 0.001 keeps 50.0005
        // from growing to 51.
        const float end = run_right >= line_right ? std::ceil(run_right - 0.001f) : std::round(run_right);
        const float left = std::round(std::round(v->x) + ox), right = std::round(end + ox);
        TextBox u;
        u.x = left;
        u.y = y;
        u.width = right - left;
        u.height = T;
        u.fill = *under;
        boxes.push_back(u);
      }
    });
  }
}

void text_strike_boxes(const TextLayoutData& l, std::span<const TextSpan> spans, std::span<const RangeRecord> strikes,
                       Color color, float s, float ox, float oy, std::vector<TextBox>& boxes) {
  const float T0 = std::fmax(std::round(s), 1.0f);
  for (const RangeRecord& rec : strikes) {
    if (rec.start >= rec.end) continue;
    Color c = color;
    if (rec.flags & 1) {
      c = color_of(rec.payload);
    } else {
      for (const TextSpan& sp : spans) {
        // The span must contain the whole record. A strike that crosses from one span into another
        // therefore keeps the fallback colour.
        if (sp.start <= rec.start && rec.end <= sp.end && sp.color) {
          c = color_of(*sp.color);
          break;
        }
      }
    }
    for (const text_engine::RangeRect& rr : text_engine::layout_range_rects(l, rec.start, rec.end, false)) {
      // Written as a negated comparison so that a NaN width is dropped along with empty pieces.
      if (!(rr.x1 - rr.x0 > 0x1p-150) || rr.line >= l.lines.size()) continue;
      const auto& line = l.lines[rr.line];
      // These values serve a line without glyph runs. Otherwise the line's first run sets offset
      // and thickness for each piece on it, which keeps the strike level across mixed fonts.
      float offset = 0.25f * line.height, thickness = T0;
      bool first = true;
      for_line_items(l, rr.line, [&](const LineElement& e) {
        const GlyphRunView* v = std::get_if<GlyphRunView>(&e);
        if (!v || !first) return;
        first = false;
        const RunRecord& run = run_of(l, *v);
        // The offset is measured upwards from the baseline. A zero counts as missing: an ascent of
        // 20 then puts the strike 6.4 above the baseline.
        offset = run.strikeout_offset != 0 ? run.strikeout_offset : 0.32f * run.ascent;
        thickness = std::fmax(std::round(fmax_nan(run.strikeout_size, s)), 1.0f);
      });
      TextBox b;
      b.x = float(rr.x0) + ox;
      b.y = std::round(line.baseline + oy - offset);
      b.width = float(rr.x1 - rr.x0);
      b.height = thickness;
      b.fill = c;
      boxes.push_back(b);
    }
  }
}

void text_pill_boxes(const TextLayoutData& l, std::span<const InlineObject> objects, float ox, float oy,
                     Color background, std::vector<TextBox>& boxes, float f, float s,
                     std::vector<PillIconPlacement>& icons) {
  if (objects.empty() || l.lines.empty()) return;
  // m is the inset from a marker box's outer edge and p the padding beside glyphs. da and dd stand
  // in for ascent and descent when a pill holds no glyphs, and q is the icon's side in whole
  // pixels.
  const float m = std::fmax(0.12f * f, 1.5f) * s;
  const float p = std::fmax(0.36f * f, 3.0f) * s;
  const float da = 0.95f * f * s, dd = 0.25f * f * s;
  const float q = std::fmax(std::round(std::round(0.95f * f) * s), 1.0f);
  struct Entry {
    uint64_t object;
    // Empty when the object was opened on an earlier line.
    std::optional<PositionedBox> open;
  };
  std::vector<PositionedBox> markers;
  std::vector<Entry> entries;
  for (uint32_t li = 0; li < l.lines.size(); ++li) {
    const auto& line = l.lines[li];
    markers.clear();
    entries.clear();
    for_line_items(l, li, [&](const LineElement& e) {
      if (const PositionedBox* b = std::get_if<PositionedBox>(&e); b && object_marker(b->id)) markers.push_back(*b);
    });
    for (const PositionedBox& b : markers) {
      if (!(b.id & 1)) entries.push_back({object_index(b.id), b});
    }
    for (uint64_t k = 0; k < objects.size(); ++k) {
      const InlineObject& o = objects[k];
      // Both comparisons are strict: an object over 10..30 continues on a line starting at 20, but
      // not on one starting at 10 or 30.
      if (!(o.start < line.text_start && line.text_start < o.end)) continue;
      if (std::none_of(entries.begin(), entries.end(), [&](const Entry& en) { return en.object == k; }))
        entries.push_back({k, std::nullopt});
    }
    for (const Entry& en : entries) {
      // Objects with an image get their square from inline_image_placements instead of a pill.
      if (en.object >= objects.size() || objects[en.object].image) continue;
      const InlineObject& o = objects[en.object];
      std::optional<PositionedBox> close;
      for (const PositionedBox& b : markers) {
        if (b.id == object_close_box(en.object)) {
          close = b;
          break;
        }
      }
      float asc = 0, desc = 0, minx = std::numeric_limits<float>::infinity(),
            maxx = -std::numeric_limits<float>::infinity();
      for_line_items(l, li, [&](const LineElement& e) {
        const GlyphRunView* v = std::get_if<GlyphRunView>(&e);
        if (!v) return;
        const auto [rs, re] = run_bytes(l, *v);
        // A run without bytes has the range {0, 0}, which fails this test for any object.
        if (!(rs < o.end && re > o.start)) return;
        const RunRecord& run = run_of(l, *v);
        asc = std::fmax(asc, run.ascent);
        desc = std::fmax(desc, std::fabs(run.descent));
        minx = std::fmin(minx, v->x);
        maxx = std::fmax(maxx, v->x + v->advance);
      });
      const bool found = minx <= maxx;
      const float right_edge = content_right(line);
      float L = 0, R = 0;
      bool icon_right = false;
      // The closing marker sets the right edge only when it touches the last glyph, within a
      // pixel; otherwise the given edge is used.
      auto close_or = [&](float otherwise) {
        if (close && std::fabs(close->x - maxx) < 1) return close->x + close->width - m;
        return otherwise;
      };
      if (en.open) {
        const float xo = en.open->x;
        // The opening marker sits at the glyphs' right end, as in right-to-left text, so the
        // padding goes on the left and the icon on the right.
        if (found && std::fabs(xo - maxx) < 1) {
          L = minx - p;
          R = close_or(xo + en.open->width - m);
          icon_right = true;
        } else if (found) {
          // With a marker at 100 of width 20, m = 2 and glyphs from 120, both a and b are 102. If
          // the glyphs start further off, at 150, a = 132 wins and the pill stays near its text.
          const float a = minx - (en.open->width - m), b = xo + m;
          L = std::isnan(b) ? a : std::fmax(a, b);
          R = close ? close_or(maxx + p) : right_edge;
        } else {
          L = xo + m;
          R = close ? close->x + close->width - m : right_edge;
        }
        if (asc == 0) {
          asc = da;
          desc = dd;
        }
      } else {
        // A continued object with no glyphs here has neither a marker nor text to place a pill by.
        if (!found) continue;
        const float left_edge = content_left(line);
        L = std::isnan(left_edge) ? minx : std::fmin(minx, left_edge);
        R = close ? close_or(maxx + p) : right_edge;
      }
      const float by = line.baseline + oy;
      const float y0 = std::round(by - asc - s), y1 = std::round(by + desc + s);
      const float x0 = std::round(L + ox), w = std::round(std::fmax(R - L, 0.0f)), h = y1 - y0;
      TextBox box;
      box.x = x0;
      box.y = y0;
      box.width = w;
      box.height = h;
      box.fill = o.background ? color_of(*o.background) : background;
      // At most half the height, so the corners of a low pill don't overlap.
      const float radius = std::isnan(h) ? 5 * s : std::fmin(5 * s, h * 0.5f);
      box.radii = {radius, radius, radius, radius};
      boxes.push_back(box);
      // Only the line with the opening marker gets the icon, so a wrapped pill shows it once. For
      // x0 = 100, w = 80, p = 6 and q = 16 it lands at 106, or at 158 when mirrored.
      if (en.open && o.icon) {
        const float ix = icon_right ? std::round(x0 + w - p - q) : std::round(x0 + p);
        const float iy = std::round((y0 + y1 - q) * 0.5f);
        icons.push_back(PillIconPlacement{o.icon, ix, iy, uint32_t(q), o.icon_color});
      }
    }
  }
}

void inline_image_placements(const TextLayoutData& l, std::span<const InlineObject> objects, float ox, float oy,
                             std::vector<InlineImagePlacement>& placements, float s) {
  if (objects.empty() || l.lines.empty()) return;
  if (std::none_of(objects.begin(), objects.end(), [](const InlineObject& o) { return o.image.has_value(); })) return;
  for (uint32_t li = 0; li < l.lines.size(); ++li) {
    const auto& line = l.lines[li];
    std::vector<PositionedBox> opens;
    for_line_items(l, li, [&](const LineElement& e) {
      const PositionedBox* b = std::get_if<PositionedBox>(&e);
      // Closing markers are ignored, so an object yields one square per opening marker.
      if (b && object_marker(b->id) && !(b->id & 1)) opens.push_back(*b);
    });
    for (const PositionedBox& b : opens) {
      const uint64_t k = object_index(b.id);
      if (k >= objects.size() || !objects[k].image) continue;
      const InlineObject& o = objects[k];
      float asc = 0, desc = 0;
      for_line_items(l, li, [&](const LineElement& e) {
        const GlyphRunView* v = std::get_if<GlyphRunView>(&e);
        if (!v) return;
        const auto [rs, re] = run_bytes(l, *v);
        if (!(rs < o.end && re > o.start)) return;
        asc = std::fmax(asc, run_of(l, *v).ascent);
        desc = std::fmax(desc, std::fabs(run_of(l, *v).descent));
      });
      const float q = std::fmax(std::round(o.image->width * s), 1.0f);
      if (asc == 0) {
        asc = 0.95f * q;
        desc = 0.25f * q;
      }
      const float x = std::round(b.x + ox);
      // Centres the square between ascent and descent. Without glyphs, q = 20 gives asc 19 and
      // desc 5; on a baseline at 100 the centre is 93 and the top 83.
      const float y = std::round(line.baseline + oy + (desc - asc) * 0.5f - q * 0.5f);
      placements.push_back(InlineImagePlacement{k, x, y, q});
    }
  }
}

}  // namespace zarn
