/*
 * Answers where offsets of an element's text lie on screen and which offset a caret moves to. A
 * single layout is asked directly. For a paragraph set, the code finds the paragraph, turns the
 * element offset into one in that paragraph's marked layout text, asks the layout, then shifts
 * rectangles by the paragraph's y or maps offsets back. Empty paragraphs are answered from the
 * set's own fields, without asking their layout.
 */
#include "zarn/src/text/paragraph_geometry.h"

#include <algorithm>
#include <cmath>

#include "text_engine/src/line/range_rects.h"

namespace zarn {

namespace {

using text_engine::CaretRect;
using text_engine::LineRecord;

float line_baseline(const TextLayoutData& l, uint32_t line) { return line < l.lines.size() ? l.lines[line].baseline : 0; }

// The width right-to-left paragraphs align an empty line against.
float available_width(const TextParagraphs& set) { return std::max(set.max_width.value_or(set.width), 0.0f); }

CaretRect caret_in(const TextLayoutData& l, uint64_t offset, bool upstream, double width, double shift) {
  CaretRect r = text_engine::cursor_geometry(l, text_engine::cursor_from_byte_index(l, offset, upstream), width);
  r.y0 += shift;
  r.y1 += shift;
  return r;
}

// The line a caret sits on: the line box that holds its middle.
uint32_t caret_line(const TextLayoutData& l, const CaretRect& r) {
  const double m = (r.y0 + r.y1) / 2;
  if (m < 0) return 0;
  for (uint32_t i = 0; i < l.lines.size(); ++i) {
    if (l.lines[i].top <= m && m < l.lines[i].bottom) return i;
  }
  return uint32_t(l.lines.size() - 1);
}

uint64_t hit_line(const TextLayoutData& l, uint32_t line, float x) {
  const LineRecord& rec = l.lines[line];
  return text_engine::cursor_from_point(l, x, (double(rec.top) + rec.bottom) / 2).index;
}

// Widens the selection on the paragraph's last line by a break box, or adds a separate box when
// nothing on that line is selected. `first` marks where this paragraph's rectangles begin in
// `out`, so those of earlier paragraphs are left alone. An empty paragraph uses its whole height
// and the edge its direction starts from.
void add_break_box(const TextParagraphs& set, const ParagraphEntry& p, std::vector<RangeRect>& out, size_t first) {
  const float bw = set.break_width;
  const TextLayoutData& l = *p.layout;
  float left, trailing, top, bottom, baseline;
  if (p.start < p.end && !l.lines.empty()) {
    const LineRecord& line = l.lines.back();
    left = line.start_x + line.offset;
    trailing = left + line.advance;
    top = std::fmin(line.top, line.ink_top);
    bottom = std::fmax(line.bottom, line.ink_bottom);
    baseline = line.baseline;
  } else {
    left = trailing = p.direction ? available_width(set) : 0.0f;
    top = 0;
    bottom = p.height;
    baseline = 0.8f * p.height;
  }
  top += p.y, bottom += p.y, baseline += p.y;
  RangeRect* pick = nullptr;
  for (size_t i = first; i < out.size(); ++i) {
    RangeRect& r = out[i];
    if (r.y0 != top) continue;
    // The outermost rectangle in reading direction grows: the leftmost for right-to-left,
    // otherwise the rightmost, the later one on a tie.
    if (!pick || (p.direction ? r.x0 < pick->x0 : r.x1 >= pick->x1)) pick = &r;
  }
  if (p.direction) {
    if (pick) {
      pick->x0 -= bw;
    } else {
      out.push_back(RangeRect{left - bw, top, left, bottom, baseline});
    }
  } else if (pick) {
    pick->x1 += bw;
  } else {
    out.push_back(RangeRect{trailing, top, trailing + bw, bottom, baseline});
  }
}

}  // namespace

// The view borrows the entry's ranges and layout, so the set has to outlive it. An index out of
// range throws.
ParagraphView paragraph_view(const TextParagraphs& set, size_t index) {
  const ParagraphEntry& e = set.entries.at(index);
  return ParagraphView{e.objects, e.start, e.end, index, e.layout.get(), e.direction, false};
}

size_t paragraph_of(const TextParagraphs& set, uint64_t offset) {
  // Relies on the entries being in text order. With paragraphs 0..3 and 4..6, offset 3 stays in
  // the first, 4 goes to the second, and 9 falls back to the last. An empty set gives 0, so
  // callers check for entries first.
  auto it = std::lower_bound(set.entries.begin(), set.entries.end(), offset,
                             [](const ParagraphEntry& e, uint64_t v) { return e.end < v; });
  if (it == set.entries.end()) return set.entries.empty() ? 0 : set.entries.size() - 1;
  return size_t(it - set.entries.begin());
}

uint64_t paragraph_layout_offset(const ParagraphView& v, uint64_t offset) {
  if (v.whole_text) return offset;
  const uint64_t q = std::min(offset > v.start ? offset - v.start : 0, v.end - v.start);
  const ParagraphSpan ps{uint32_t(v.start), uint32_t(v.end), v.objects};
  return paragraph_local_offset(ps, uint32_t(q));
}

uint64_t paragraph_element_offset(const ParagraphView& v, uint64_t r) {
  if (v.whole_text) return r;
  // `s` counts the mark bytes passed so far, six per object. With start 10 and an object at 2..5,
  // the marks take 2..5 and 8..11 of the layout text: 4 gives 12, 6 gives 13, 9 gives 15 and 12
  // gives 16.
  uint64_t s = 0;
  for (auto [a, b] : v.objects) {
    if (r <= a + s) return v.start + r - s;
    if (r <= a + s + 3) return v.start + a;
    if (r < b + s + 3) return v.start + r - s - 3;
    if (r <= b + s + 6) return v.start + b;
    s += 6;
  }
  return v.start + r - s;
}

std::optional<std::pair<uint64_t, uint64_t>> paragraph_local_range(const ParagraphView& v, uint64_t s, uint64_t e) {
  if (v.whole_text) {
    if (s < e) return std::pair{s, e};
    return std::nullopt;
  }
  // Ranges are half-open: one that merely touches the paragraph's edge, or is empty, has no local
  // part.
  if (s >= v.end || v.start >= e || s >= e) return std::nullopt;
  return std::pair{paragraph_layout_offset(v, std::max(s, v.start)), paragraph_layout_offset(v, std::min(e, v.end))};
}

std::span<const RangeRecord> paragraph_local_spans(const ParagraphView& v, std::span<const RangeRecord> records,
                                                   std::vector<RangeRecord>& storage) {
  if (v.whole_text) return records;
  // The returned span views `storage`, so the next call with the same vector invalidates it.
  storage.clear();
  for (const RangeRecord& r : records) {
    if (r.flags == 2) continue;
    auto local = paragraph_local_range(v, r.start, r.end);
    if (!local) continue;
    storage.push_back(r);
    storage.back().start = uint32_t(local->first);
    storage.back().end = uint32_t(local->second);
  }
  return storage;
}

std::vector<RangeRect> paragraphs_range_rects(const ElementTextLayout& layout, uint64_t s, uint64_t e, bool objects) {
  std::vector<RangeRect> out;
  if (const TextLayout* single = std::get_if<TextLayout>(&layout)) {
    if (!*single) return out;
    for (const auto& r : text_engine::layout_range_rects(**single, s, e, objects)) {
      out.push_back(RangeRect{r.x0, r.y0, r.x1, r.y1, line_baseline(**single, r.line)});
    }
    return out;
  }
  const TextParagraphs* set = std::get<ParagraphsHandle>(layout).get();
  if (!set || s >= e || set->entries.empty()) return out;
  for (size_t i = paragraph_of(*set, s); i < set->entries.size() && set->entries[i].start <= e; ++i) {
    const ParagraphEntry& p = set->entries[i];
    const size_t first = out.size();
    if (auto local = paragraph_local_range(paragraph_view(*set, i), s, e)) {
      for (const auto& r : text_engine::layout_range_rects(*p.layout, local->first, local->second, objects)) {
        out.push_back(RangeRect{r.x0, r.y0 + p.y, r.x1, r.y1 + p.y, line_baseline(*p.layout, r.line) + p.y});
      }
    }
    // The line feed sits at p.end and is selected when s <= p.end < e. In "ab\ncd" the range 1..4
    // takes the first paragraph's break, while 1..2 does not. The last paragraph has no line feed
    // to show.
    if (p.end < e && s <= p.end && i + 1 < set->entries.size()) add_break_box(*set, p, out, first);
  }
  return out;
}

CaretRect paragraphs_caret_rect(const ElementTextLayout& layout, uint64_t offset, bool upstream, float w) {
  if (const TextLayout* single = std::get_if<TextLayout>(&layout)) {
    if (!*single) return {};
    return caret_in(**single, offset, upstream, w, 0);
  }
  const TextParagraphs* set = std::get<ParagraphsHandle>(layout).get();
  if (!set || set->entries.empty()) return {};
  const size_t i = paragraph_of(*set, offset);
  const ParagraphEntry& p = set->entries[i];
  if (p.start == p.end) {
    // With 200 available and a caret 2 wide, an empty right-to-left paragraph gives 198; a caret
    // wider than the space starts at 0.
    const double x0 = p.direction ? std::max(double(available_width(*set)) - w, 0.0) : 0.0;
    return CaretRect{x0, p.y, x0 + w, double(p.y) + p.height};
  }
  return caret_in(*p.layout, paragraph_layout_offset(paragraph_view(*set, i), offset), upstream, w, p.y);
}

std::optional<std::pair<uint64_t, float>> paragraphs_caret_vertical(const ElementTextLayout& layout, uint64_t offset,
                                                                    bool down, bool goal_given, float goal_x) {
  if (const TextLayout* single = std::get_if<TextLayout>(&layout)) {
    if (!*single || (*single)->lines.empty()) return std::nullopt;
    const TextLayoutData& l = **single;
    // A zero-width caret makes x0 the bare position, which becomes the goal column unless the
    // caller gave one. The goal is returned so that the caller can pass it back, and a short line
    // on the way does not lose the column.
    const CaretRect r = caret_in(l, offset, false, 0, 0);
    const float x = goal_given ? goal_x : float(r.x0);
    const uint32_t line = caret_line(l, r);
    if (down) {
      if (line + 1 >= l.lines.size()) return std::nullopt;
      return std::pair{hit_line(l, line + 1, x), x};
    }
    // Up from the first line moves to the start of the text, while down from the last line reports
    // no move.
    if (line == 0) return std::pair{uint64_t(0), x};
    return std::pair{hit_line(l, line - 1, x), x};
  }
  const TextParagraphs* set = std::get<ParagraphsHandle>(layout).get();
  if (!set || set->entries.empty()) return std::nullopt;
  size_t para = paragraph_of(*set, offset);
  const ParagraphEntry& p = set->entries[para];
  uint32_t line = 0;
  float x = goal_x;
  if (p.start < p.end && !p.layout->lines.empty()) {
    const ParagraphView v = paragraph_view(*set, para);
    const CaretRect r = caret_in(*p.layout, paragraph_layout_offset(v, offset), false, 0, 0);
    if (!goal_given) x = float(r.x0);
    line = caret_line(*p.layout, r);
  } else if (!goal_given) {
    x = p.direction ? available_width(*set) : 0.0f;
  }
  auto lines_of = [&](size_t i) {
    const ParagraphEntry& e = set->entries[i];
    // An empty paragraph counts as one line, so vertical moves stop on it instead of skipping it.
    return std::max<size_t>(e.start < e.end ? e.layout->lines.size() : 0, 1);
  };
  if (down) {
    if (line + 1 < lines_of(para)) {
      ++line;
    } else if (para + 1 < set->entries.size()) {
      ++para;
      line = 0;
    } else {
      return std::nullopt;
    }
  } else if (line > 0) {
    --line;
  } else if (para > 0) {
    --para;
    line = uint32_t(lines_of(para) - 1);
  } else {
    return std::pair{uint64_t(0), x};
  }
  const ParagraphEntry& target = set->entries[para];
  if (target.start == target.end || line >= target.layout->lines.size()) return std::pair{target.start, x};
  return std::pair{paragraph_element_offset(paragraph_view(*set, para), hit_line(*target.layout, line, x)), x};
}

}  // namespace zarn

namespace zarn {

bool paragraphs_rtl_at(const ElementTextLayout& layout, uint64_t offset) {
  if (const TextLayout* single = std::get_if<TextLayout>(&layout)) return *single && ((*single)->base_rtl & 1);
  const TextParagraphs* set = std::get<ParagraphsHandle>(layout).get();
  if (!set || set->entries.empty()) return false;
  return set->entries[paragraph_of(*set, offset)].direction != 0;
}

// Moves the cursor inside one layout and maps the result back. `moved` stays empty when the step
// would leave the paragraph, which is not crossed here; `rtl` then tells the caller which way is
// forward.
CaretVisualStep paragraphs_caret_visual_step(const ElementTextLayout& layout, uint64_t offset, bool upstream,
                                             bool rightward, bool word) {
  using text_engine::CaretMotion;
  const CaretMotion motion = word ? (rightward ? CaretMotion::WordRight : CaretMotion::WordLeft)
                                  : (rightward ? CaretMotion::Right : CaretMotion::Left);
  auto step_in = [&](const TextLayoutData& l, uint64_t at, bool& rtl) -> std::optional<text_engine::TextCursor> {
    rtl = l.base_rtl & 1;
    if (l.lines.empty()) return std::nullopt;
    const text_engine::TextCursor from = text_engine::cursor_from_byte_index(l, at, upstream);
    text_engine::TextCursor to = text_engine::caret_move(l, from, motion, 1);
    if (to == from) {
      // At the paragraph's own end the caller steps logically, over the line feed; at the visual
      // end of a line that is not the logical one the caret stays.
      const bool forward = rightward != rtl;
      // Rightward in left-to-right text and leftward in right-to-left text head for the logical
      // end, the other two for the start.
      if (forward ? from.index >= l.text_len : from.index == 0) return std::nullopt;
      return from;
    }
    // A rightward word step goes on over blanks, to where the next word starts.
    for (uint64_t n = 0; word && rightward && n <= l.text_len; ++n) {
      const std::optional<text_engine::AtomView> at = text_engine::cluster_at_byte_index(l, to.index);
      // The loop ends at the first cluster of another kind, at the end of the text, at a move that
      // changes nothing, or after text_len + 1 rounds at the latest.
      if (!at || !(at->space_kind() == 1 || at->space_kind() == 2)) break;
      const text_engine::TextCursor next = text_engine::caret_move(l, to, CaretMotion::Right, 1);
      if (next == to) break;
      to = next;
    }
    return to;
  };
  CaretVisualStep out;
  if (const TextLayout* single = std::get_if<TextLayout>(&layout)) {
    if (!*single) return out;
    bool rtl = false;
    const std::optional<text_engine::TextCursor> to = step_in(**single, offset, rtl);
    out.rtl = rtl;
    if (to) out.moved = std::pair{to->index, to->upstream};
    return out;
  }
  const TextParagraphs* set = std::get<ParagraphsHandle>(layout).get();
  if (!set || set->entries.empty()) return out;
  const size_t para = paragraph_of(*set, offset);
  const ParagraphEntry& p = set->entries[para];
  out.rtl = p.direction != 0;
  if (!(p.start < p.end) || !p.layout) return out;
  const ParagraphView v = paragraph_view(*set, para);
  bool rtl = false;
  const std::optional<text_engine::TextCursor> to = step_in(*p.layout, paragraph_layout_offset(v, offset), rtl);
  out.rtl = rtl;
  if (to) out.moved = std::pair{paragraph_element_offset(v, to->index), to->upstream};
  return out;
}

}  // namespace zarn
