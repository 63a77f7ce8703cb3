/*
 * Cuts a shaped text into lines that fit a width, then places their contents and aligns them. A
 * LineBreaker walks the layout's items unit by unit, saving a break point wherever the line could
 * end; when a unit does not fit, it goes back to the saved point and commits the line. commit_line
 * turns the clusters gathered into line items and a LineRecord, and prepares the breaker for the
 * next line. break_all_lines runs this loop, and line_breaker_finish moves the results into the
 * layout and builds its atoms. align_lines comes after that, as it needs the final line edges.
 */
#include "text_engine/src/line/line_break.h"

#include <algorithm>
#include <cmath>

#include "text_engine/src/bidi.h"
#include "text_engine/src/line/line_items.h"
#include "text_engine/src/shape/shaped_text.h"
#include "zarn-base/src/log.h"

namespace text_engine {

namespace {

const StyleRecord kDefaultStyle{};

// A style index outside the table falls back to the default style, so callers need no range check.
const StyleRecord& style_of(const TextLayout& l, uint32_t s) { return s < l.styles.size() ? l.styles[s] : kDefaultStyle; }

// A character that hangs may stick out past the line's edge without forcing a break. Kind 6 does
// so under any style; kinds 1, 3 and 5 do unless the style keeps spaces from hanging, or preserves
// them and forbids wrapping.
bool char_hangs(const TextLayout& l, const TextChar& c) {
  switch (c.space) {
    case 6:
      return true;
    case 1:
    case 3:
    case 5: {
      const StyleRecord& s = style_of(l, c.style);
      return !(s.white_space == 3 || (s.white_space == 1 && s.no_wrap));
    }
    default:
      return false;
  }
}

bool cluster_hangs(const TextLayout& l, const ClusterRecord& c) {
  for (uint32_t k = c.char_start; k < c.char_end; ++k) {
    if (!char_hangs(l, l.data.chars[k])) return false;
  }
  return true;
}

// A grapheme's clusters, the smallest piece the breaker moves between lines. `first` points into
// the layout's characters, so it holds only while that vector is left alone.
struct Unit {
  uint32_t start = 0, end = 0;  // clusters
  float advance = 0;
  const TextChar* first = nullptr;
};

// `limit` keeps the unit inside its run. The advance is the plain sum of the clusters; callers add
// letter and word spacing through spacing_extra. The first character stands for the whole unit
// when style, whitespace kind and break bits are read.
Unit unit_at(const TextLayout& l, uint32_t c, uint32_t limit) {
  Unit u;
  u.start = c;
  u.end = unit_end(l.data, c, limit);
  for (uint32_t k = u.start; k < u.end; ++k) u.advance += l.data.clusters[k].advance;
  const ClusterRecord& cl = l.data.clusters[c];
  if (cl.char_end <= cl.char_start) zarn::fatal("a cluster without characters");
  u.first = &l.data.chars[cl.char_start];
  return u;
}

// The visited and groups lists are left out on purpose: a break point keeps only their lengths, so
// saving one stays cheap however often it happens.
void copy_scalars(LineMetrics& d, const LineMetrics& s) {
  d.last_item = s.last_item;
  d.last_style = s.last_style;
  d.box_above = s.box_above, d.box_below = s.box_below;
  d.content_above = s.content_above, d.content_below = s.content_below;
  d.group_height = s.group_height, d.top_height = s.top_height, d.bottom_height = s.bottom_height;
  d.has_content = s.has_content;
  d.x = s.x;
  d.too_tall = s.too_tall;
  d.max_height = s.max_height;
  d.item_index = s.item_index;
  d.item_end = s.item_end;
}

// Saves the state before the next unit is added. Going back later can drop entries added to the
// lists since then but cannot undo edits to older ones; `committed` marks that boundary in the
// groups.
BreakPoint record_point(LineBreaker& b) {
  BreakPoint p;
  p.line = b.line;
  copy_scalars(p.scalars, b.metrics);
  p.visited_len = b.metrics.visited.size();
  p.groups_len = b.metrics.groups.size();
  b.metrics.committed = b.metrics.groups.size();
  return p;
}

// Puts the item and cluster positions back too, so what was read after the point is read again for
// the next line.
void restore_point(LineBreaker& b, const BreakPoint& p) {
  b.line = p.line;
  copy_scalars(b.metrics, p.scalars);
  truncate_visited(b.metrics, p.visited_len);
  if (b.metrics.groups.size() > p.groups_len) b.metrics.groups.resize(p.groups_len);
  b.metrics.committed = p.groups_len;
}

// The caller has worked out new_x, spacing included, and has decided that the unit belongs on this
// line. Both cluster positions move to the unit's end, where reading goes on.
void append_unit(LineBreaker& b, const Unit& u, uint32_t style, bool space, float new_x) {
  const TextLayout& l = *b.layout;
  LineMetrics& m = b.metrics;
  const uint64_t run = l.items[m.item_index].index;
  m.item_end = m.item_index + 1;
  b.line.last_cluster = b.line.cluster_index = u.end;
  m.x = new_x;
  if (space) ++b.line.spaces;
  m.has_content = true;
  const RunStyle& rs = l.run_styles[run];
  // Font metrics are the same for neighbouring units of one item and style, so they are added
  // again only on a change, or when the run may change style inside a cluster.
  if (m.item_index != m.last_item || style != m.last_style || rs.mid_cluster_style_change) {
    const uint32_t cs = l.data.clusters[u.start].char_start, ce = l.data.clusters[u.end - 1].char_end;
    add_cluster_metrics(m, l, m.item_index, run, style, std::span<const TextChar>(l.data.chars).subspan(cs, ce - cs));
  }
  update_too_tall(m);
}

// The width of the unit's trailing hanging clusters; `all` when every cluster hangs.
float unit_hanging_width(const TextLayout& l, const Unit& u, float extra, bool ltr, bool& all) {
  float w = 0;
  all = true;
  bool first = true;
  // Walks back from the unit's end and stops at the first cluster that does not hang. The spacing
  // is counted once, with the last cluster, and only left to right: an advance of 5 with spacing 1
  // gives 6 there and 5 right to left.
  for (uint32_t c = u.end; c-- > u.start;) {
    const ClusterRecord& cl = l.data.clusters[c];
    if (!cluster_hangs(l, cl)) {
      all = false;
      break;
    }
    w += cl.advance;
    if (first && ltr) w += extra;
    first = false;
  }
  return w;
}

bool unit_hangs(const TextLayout& l, const Unit& u) {
  for (uint32_t c = u.start; c < u.end; ++c) {
    if (!cluster_hangs(l, l.data.clusters[c])) return false;
  }
  return true;
}

// The new line begins at the cluster where the last one stopped, with an empty range until a unit
// is appended.
void start_line(LineBreaker& b) {
  b.line.item_start = b.metrics.item_index;
  b.metrics.item_end = b.metrics.item_index;
  b.line.first_cluster = b.line.last_cluster = b.line.cluster_index;
  b.line.spaces = 0;
}

// Closes the current line. Trailing whitespace is measured while the items are still in text
// order, then they are put in visual order, and only then are the vertical extents settled. Any
// return to a break point must have happened before the call.
CommittedLine commit_line(LineBreaker& b, BreakReason reason, float available, float indent) {
  TextLayout& l = *b.layout;
  LineMetrics& m = b.metrics;
  // The final call may ask for one item even when the layout has none, so the end is clamped to
  // the list.
  m.item_end = std::min<uint64_t>(m.item_end, l.items.size());
  b.line.last_cluster = std::min<uint32_t>(b.line.last_cluster, uint32_t(l.data.clusters.size()));

  const size_t first_item = b.line_items.size();
  // Start values that no text has touched; if start is still above end later, the line holds no
  // text.
  uint64_t text_start = ~uint64_t(0), text_end = 0;
  for (uint64_t i = b.line.item_start; i < m.item_end; ++i) {
    const LayoutItem& it = l.items[i];
    if (it.kind == 1) {
      b.line_items.push_back(LineItem{0, 0, it.index, 0, 0, it.level, 1});
      continue;
    }
    const RunRecord& run = l.data.runs[it.index];
    // Clamping cuts the line's clusters to each run. A line of clusters 3 to 12 over runs 0 to 5
    // and 5 to 20 yields 3 to 5 and 5 to 12; runs outside the range come out empty and are
    // skipped.
    const uint32_t cs = std::clamp(b.line.first_cluster, run.clusters_start, run.clusters_end);
    const uint32_t ce = std::clamp(b.line.last_cluster, run.clusters_start, run.clusters_end);
    if (cs >= ce) continue;
    auto [s, e] = cluster_byte_range(l.data, run, l.data.clusters[cs].char_start, l.data.clusters[ce - 1].char_end,
                                     l.text_len);
    // An empty text is shaped as one space that covers no byte of the text.
    s = std::min(s, l.text_len), e = std::min(e, l.text_len);
    b.line_items.push_back(LineItem{s, e, it.index, cs, ce, run.level, 0});
    text_start = std::min(text_start, s);
    text_end = std::max(text_end, e);
  }
  std::span<LineItem> items(b.line_items.data() + first_item, b.line_items.size() - first_item);

  // At a soft break all preserved whitespace may hang. At a newline or the end only the overshoot
  // may: with x 108 and 100 available, the limit is 8.
  const float limit = (reason == BreakReason::Wrap || reason == BreakReason::Forced)
                          ? std::numeric_limits<float>::infinity()
                          : m.x - available;
  const TrailingWhitespace tw = measure_trailing_whitespace(l, items, limit);

  bool mixed = false;
  for (const LineItem& it : items) mixed = mixed || (it.kind == 0 && it.level != 0);
  // Must follow the whitespace measurement, which walks back from the end of the text order.
  if (mixed && items.size() >= 2) reorder_line_items(items, [](const LineItem& it) { return it.level; });

  LineRecord rec;
  rec.text_start = text_start;
  rec.text_end = text_end;
  rec.item_start = first_item;
  rec.item_end = b.line_items.size();
  rec.indent = indent;
  rec.advance = m.x;
  rec.trailing_whitespace = tw.width;
  rec.trailing_start = tw.start;
  rec.max_advance = available;
  // Spaces at the line's end are taken off, as justification should widen only the gaps inside the
  // line; the test keeps the unsigned count from wrapping.
  rec.spaces = b.line.spaces >= tw.spaces ? b.line.spaces - tw.spaces : 0;
  rec.break_reason = reason;

  float height;
  bool zero_extents = false;
  // Items that add no content, such as boxes out of the flow alone, give a line of zero height.
  if (!items.empty() && !m.has_content) {
    height = 0;
    zero_extents = true;
  } else {
    if (items.empty() && !b.lines.empty()) {
      // An empty line after others takes the metrics of the last run with clusters.
      for (size_t r = l.data.runs.size(); r-- > 0;) {
        const RunRecord& run = l.data.runs[r];
        if (run.clusters_end <= run.clusters_start) continue;
        uint64_t item = 0;
        for (size_t i = 0; i < l.items.size(); ++i) {
          if (l.items[i].kind == 0 && l.items[i].index == r) item = i;
        }
        add_cluster_metrics(m, l, item, r, l.data.clusters[run.clusters_end - 1].style, {});
        // The carrier item covers no cluster and no byte. This push may move the vector's storage,
        // so the `items` span must not be used from here on; the code below goes through
        // b.line_items.
        b.line_items.push_back(
            LineItem{run.byte_end, run.byte_end, r, run.clusters_end, run.clusters_end, 0, 0});
        rec.item_end = b.line_items.size();
        break;
      }
    }
    height = line_height(m);
  }
  // cluster_at_byte_index searches the lines by text_start, so the start value left from the loop
  // above must not reach the record.
  if (text_start > text_end) {
    // No text on the line: an empty line sits at the text's end; a line of boxes only sits
    // at its first box's position, so that lines stay ordered by text position.
    uint64_t at = l.text_len;
    for (uint64_t i = rec.item_start; i < rec.item_end; ++i) {
      if (b.line_items[i].kind == 1) {
        at = std::min(at, l.boxes[b.line_items[i].index].position);
      }
    }
    rec.text_start = rec.text_end = at;
  }
  rec.height = height;

  // Extents still at negative infinity were never set, and would spoil the sums below, so they
  // become zero.
  auto pair = [&](float a, float c) -> std::pair<float, float> {
    if (zero_extents || (a == kNegInf && c == kNegInf)) return {0.0f, 0.0f};
    return {a, c};
  };
  auto [A, B] = pair(m.box_above, m.box_below);
  auto [C, D] = pair(m.content_above, m.content_below);

  const std::vector<AlignGroup> groups = collect_align_groups(m);
  float top_max = m.top_height, bottom_max = m.bottom_height;
  for (const AlignGroup& g : groups) {
    if (style_of(l, g.key).vertical_align == 4) {
      bottom_max = std::fmax(bottom_max, g.height());
    } else {
      top_max = std::fmax(top_max, g.height());
    }
  }
  // Top-aligned content that is too tall extends the line downwards, bottom-aligned content
  // upwards. With A 10, B 4, a top height of 20 and a bottom height of 24, B becomes 10 and then A
  // 14; the second step counts what the first added.
  if (A + B < top_max) B = top_max - A;
  if (A + B < bottom_max) A = bottom_max - B;
  rec.group_start = uint32_t(b.line_groups.size());
  for (const AlignGroup& g : groups) {
    const bool bottom = style_of(l, g.key).vertical_align == 4;
    // Shifts the group's baseline so that its edge meets the line's. With A 14 and B 10, a top
    // group reaching 9 above its baseline moves up 5, and a bottom group reaching 4 below moves
    // down 6.
    float offset = bottom ? g.box_below - B : A - g.box_above;
    if (l.round_metrics) offset = round_half_away(offset);
    b.line_groups.push_back(LineGroup{offset, g.key});
    C = std::fmax(C, g.content_above + offset);
    D = std::fmax(D, g.content_below - offset);
  }
  // Content aligned to an edge runs from that edge across its full height, so the ink extents grow
  // to cover it on both sides of the baseline.
  if (m.top_height > 0) C = std::fmax(C, A), D = std::fmax(D, m.top_height - A);
  if (m.bottom_height > 0) C = std::fmax(C, m.bottom_height - B), D = std::fmax(D, B);
  rec.group_end = uint32_t(b.line_groups.size());

  float top = float(b.y);
  // Only the recorded top is rounded; b.y keeps its own running value, so this rounding does not
  // add up over many lines.
  if (l.round_metrics) top = round_half_away(top);
  rec.top = top;
  rec.baseline = top + A;
  rec.bottom = rec.baseline + B;
  if (l.round_metrics) rec.bottom = round_half_away(rec.bottom);
  rec.ink_top = rec.baseline - C;
  rec.ink_bottom = rec.baseline + D;
  rec.start_x = b.line_start_x;
  rec.end_x = b.line_start_x + b.line_max_advance;
  b.lines.push_back(rec);

  CommittedLine out;
  out.reason = reason;
  out.height = rec.height, out.baseline = rec.baseline, out.offset = rec.offset, out.indent = rec.indent;
  out.advance = rec.advance, out.trailing_whitespace = rec.trailing_whitespace;
  out.start_x = rec.start_x, out.end_x = rec.end_x, out.top = rec.top, out.bottom = rec.bottom;
  out.ink_top = rec.ink_top, out.ink_bottom = rec.ink_bottom;
  out.y_before = b.y;

  reset_line_metrics(m, l);
  m.committed = m.groups.size();
  b.y += height;
  out.y_after = b.y;
  // Both points describe the line just committed; using one later would rewind into text that
  // already has its line.
  b.wrap_point.reset();
  b.forced_point.reset();
  start_line(b);
  return out;
}

// A line with no box and no cluster: the line after a final break (its one item is only the
// carrier of the last run's metrics).
bool line_is_empty(const TextLayout& l, const LineRecord& line) {
  for (uint64_t i = line.item_start; i < line.item_end && i < l.line_items.size(); ++i) {
    const LineItem& it = l.line_items[i];
    if (it.kind == 1 || it.cluster_start < it.cluster_end) return false;
  }
  return true;
}

}  // namespace

// The breaker keeps a pointer to the layout, which must outlive it. Both width limits have to be
// in place before the first line is broken, as break_all_lines does.
LineBreaker line_breaker_new(TextLayout& layout) {
  LineBreaker b;
  b.layout = &layout;
  reset_line_metrics(b.metrics, layout);
  return b;
}

void append_inline_box(LineBreaker& b, uint64_t box_index, float new_x) {
  TextLayout& l = *b.layout;
  InlineBox& box = l.boxes.at(box_index);
  if (box.flow == 0) {
    const float shift = inline_box_shift(box, l);
    // Without a baseline the box stands on the line's baseline with its whole height above. With
    // height 20 and baseline 15 it has 15 above and 5 below.
    const float above = box.has_baseline ? box.baseline : box.height;
    const float below = box.height - above;
    const uint32_t key = box.parent_style < l.span_metrics.size() ? l.span_metrics[box.parent_style].group : 0;
    add_inline_box(b.metrics, box, shift, above, below, key, l.round_metrics, new_x);
  } else {
    ++b.metrics.item_index;
    b.metrics.item_end = b.metrics.item_index;
    b.metrics.x = new_x;
  }
}

// Does one step: gives a committed line, an out-of-flow box for the caller to handle, or monostate
// once the last line is out. Progress stays in the breaker between calls, so a line interrupted by
// such a box continues on the next call.
BreakResult break_next_line(LineBreaker& b) {
  if (b.layout_max_advance < kUnbounded && !(b.line_max_advance - b.layout_max_advance < 1.0f)) {
    zarn::fatal("line_max_advance - layout_max_advance must be below 1.0");
  }
  if (b.done) return std::monostate{};
  TextLayout& l = *b.layout;
  LineMetrics& m = b.metrics;
  // An empty text is shaped as one space, which must not be broken however narrow the width is.
  const float max_advance = (l.text_len == 0 && l.boxes.empty()) ? kUnbounded : b.line_max_advance;
  float indent = l.indent;
  // A plain indent applies to the first line, and with the each-line setting also after a newline.
  // Hanging reverses the choice, so a soft-wrapped line is indented only when hanging.
  if (b.lines.empty()) {
    if (l.indent_hanging) indent = 0;
  } else if (b.lines.back().break_reason == BreakReason::Newline) {
    if (l.indent_hanging == l.indent_each_line) indent = 0;
  } else if (!l.indent_hanging) {
    indent = 0;
  }
  const float available = max_advance - indent;

  bool box_stopped = false;
  while (m.item_index < l.items.size()) {
    const LayoutItem& item = l.items[m.item_index];
    if (item.kind == 1) {
      const InlineBox& box = l.boxes.at(item.index);
      if (box.flow == 1) {
        ++m.item_index;
        m.item_end = m.item_index;
        continue;
      }
      // item_index still points at the box. The caller has to step past it before calling again,
      // or the same box comes back.
      if (box.flow >= 2) return OutOfFlowBox{box.id, item.index, m.x};
      const float new_x = m.x + box.width;
      if (new_x > available && b.line.last_no_wrap == 0) {
        box_stopped = true;
        break;
      }
      append_inline_box(b, item.index, new_x);
      // Recorded after the box is added, so a wrap here keeps the box on this line and starts the
      // next one behind it.
      if (b.line.last_no_wrap == 0) b.wrap_point = record_point(b);
      continue;
    }
    const RunRecord& run = l.data.runs[item.index];
    const RunStyle& rs = l.run_styles[item.index];
    const bool ltr = (run.level & 1) == 0;
    // A position outside the run means reading has moved to another run, so it jumps to that run's
    // start. Within the run it is kept, since the line may start in the middle.
    if (b.line.cluster_index < run.clusters_start || b.line.cluster_index > run.clusters_end) {
      b.line.cluster_index = run.clusters_start;
      if (m.item_end <= b.line.item_start) b.line.first_cluster = b.line.last_cluster = run.clusters_start;
    }
    while (b.line.cluster_index < run.clusters_end) {
      const Unit u = unit_at(l, b.line.cluster_index, run.clusters_end);
      const uint32_t style = u.first->style;
      const StyleRecord& sr = style_of(l, style);
      // A break before this unit depends on whether the unit before it allowed wrapping, so the
      // old value is read before it is replaced.
      const uint8_t prev_no_wrap = b.line.last_no_wrap;
      b.line.last_no_wrap = sr.no_wrap;
      const uint8_t kind = u.first->space;
      if (kind == 6) {
        // The newline belongs to the line it ends but adds no width, so x is passed unchanged.
        append_unit(b, u, style, false, m.x);
        return commit_line(b, BreakReason::Newline, available, indent);
      }
      // No point is taken at x 0, since returning to it would commit a line without width and make
      // no headway. The point is saved before the unit is added, so the unit opens the next line.
      if (prev_no_wrap == 0 && m.x != 0) {
        if (u.first->bits & 16) {
          b.wrap_point = record_point(b);
        } else if (sr.overflow_wrap) {
          b.forced_point = record_point(b);
        }
      }
      const float extra = spacing_extra(rs, kind);
      const float new_x = m.x + u.advance + extra;
      const bool space = kind == 1 || kind == 2;
      if (new_x <= available) {
        append_unit(b, u, style, space, new_x);
        continue;
      }
      bool all = false;
      const float hanging = unit_hanging_width(l, u, extra, ltr, all);
      // A unit still fits when only its hanging part sticks out. With 100 available and x at 97, a
      // hanging space of width 5 stays and x becomes 102; the next visible unit then triggers the
      // break.
      if (all || new_x - hanging <= available) {
        append_unit(b, u, style, space, new_x);
        continue;
      }
      // A regular wrap opportunity wins over a forced one, even if the forced point lies further
      // along the line.
      if (b.wrap_point) {
        BreakPoint p = std::move(*b.wrap_point);
        b.wrap_point.reset();
        restore_point(b, p);
        return commit_line(b, BreakReason::Wrap, available, indent);
      }
      if (b.forced_point) {
        BreakPoint p = std::move(*b.forced_point);
        b.forced_point.reset();
        restore_point(b, p);
        return commit_line(b, BreakReason::Forced, available, indent);
      }
      // With nowhere to break, the unit goes past the edge, so a long unbreakable word stays whole
      // and reading still moves on.
      append_unit(b, u, style, space, new_x);
    }
    ++m.item_index;
  }
  if (box_stopped) {
    // The box did not fit behind other content, so it opens the next line. At x 0 a new line would
    // not help: a box of 120 in a width of 100 is placed alone and overflows.
    if (m.x != 0) return commit_line(b, BreakReason::Wrap, available, indent);
    const LayoutItem& item = l.items[m.item_index];
    append_inline_box(b, item.index, m.x + l.boxes[item.index].width);
    return commit_line(b, BreakReason::Forced, available, indent);
  }
  m.item_end = std::max<uint64_t>(m.item_end, 1);
  // Set before the last commit, so the next call reports the end. As this point is reached even
  // with no items left, a text ending in a newline still gets its empty last line.
  b.done = true;
  return commit_line(b, BreakReason::End, available, indent);
}

// Items must come in text order, since the walk goes back from the last one. Whitespace of a
// preserving style is summed apart, because only up to hang_limit of it may hang, while other
// hanging whitespace counts in full.
TrailingWhitespace measure_trailing_whitespace(const TextLayout& l, std::span<const LineItem> items,
                                               float hang_limit) {
  TrailingWhitespace out;
  float total = 0, preserved = 0;
  bool met_preserved = false, preserving = true, ended = false;
  uint32_t prev_start = kNoCluster;
  for (size_t i = items.size(); i-- > 0 && !ended;) {
    const LineItem& it = items[i];
    if (it.kind == 1) {
      // Boxes out of the flow take no room and are passed over; one in the flow is content and
      // ends the trailing space.
      if (l.boxes.at(it.index).flow != 0) continue;
      break;
    }
    // Text at another level than the paragraph's may not end up at the line's visual end, so the
    // walk stops there.
    if (it.level != l.base_rtl) break;
    const RunStyle& rs = l.run_styles[it.index];
    // Units from the last to the first: find each unit's start by walking back to a grapheme start.
    uint32_t end = it.cluster_end;
    while (end > it.cluster_start && !ended) {
      uint32_t start = end - 1;
      while (start > it.cluster_start && !(l.data.clusters[start].flags & kClusterGraphemeStart)) --start;
      Unit u = unit_at(l, start, end);
      u.end = end;
      const uint8_t kind = u.first->space;
      out.start = u.start;
      const bool hangs = unit_hangs(l, u);
      const float w = hangs ? u.advance + spacing_extra(rs, kind) : 0.0f;
      if (kind != 6 && preserving) {
        const ClusterRecord& last = l.data.clusters[u.end - 1];
        if (style_of(l, last.style).white_space == 1) {
          preserved += w;
          met_preserved = true;
        } else {
          preserving = false;
          // Whitespace before the preserved part can hang only if that part hangs completely. With
          // 12 preserved and a limit of 8 it does not, so the walk ends and the start goes back to
          // the preserved part.
          if (met_preserved && (preserved <= 0 || preserved > hang_limit)) {
            out.start = prev_start;
            ended = true;
            break;
          }
        }
      }
      if (kind == 1 || kind == 2) ++out.spaces;
      total += w;
      if (!hangs) {
        ended = true;
        break;
      }
      prev_start = u.start;
      end = start;
    }
  }
  if (met_preserved) {
    // The limit can be NaN when infinities were subtracted, and std::min would pass that on. A
    // negative limit, from a line with room to spare, becomes a hang of 0 below.
    float hang = std::isnan(hang_limit) ? preserved : std::min(hang_limit, preserved);
    hang = std::max(hang, 0.0f);
    out.hang = hang;
    // Removes the part that may not hang: 12 preserved with a limit of 8 takes 4 off, leaving a
    // width of 8.
    total -= preserved - hang;
  }
  out.width = total;
  return out;
}

// Moves the breaker's results into the layout, so the breaker is used up afterwards.
void line_breaker_finish(LineBreaker& b) {
  TextLayout& l = *b.layout;
  l.lines = std::move(b.lines);
  l.line_items = std::move(b.line_items);
  l.line_groups = std::move(b.line_groups);
  double height = 0;
  float width = 0, full = 0;
  for (const LineRecord& line : l.lines) {
    height += line.height;
    // The width leaves trailing whitespace out, the full width keeps it: an indent of 10, an
    // advance of 80 and 5 trailing give 85 and 90.
    const float base = line.start_x + line.advance + std::max(line.indent, 0.0f);
    width = std::max(width, base - line.trailing_whitespace);
    full = std::max(full, base);
  }
  // Only the empty line after a final break is left out: a last line of boxes, or the one line
  // of an empty text, is as tall as it is.
  if (!l.lines.empty() && line_is_empty(l, l.lines.back())) height -= l.lines.back().height;
  l.height = float(height);
  l.width = width;
  l.full_width = full;
  if (b.layout_max_advance >= kUnbounded) {
    for (LineRecord& line : l.lines) {
      // Without a limit the lines have no real right edge, so the widest line supplies one for
      // align_lines to work with.
      if (line.end_x >= kUnbounded) line.end_x = width;
    }
  }
  l.max_advance = b.layout_max_advance;
  // Has to come last, as the atoms are built from the lines and items moved in above.
  build_line_atoms(l);
}

void break_all_lines(TextLayout& layout, std::optional<float> max_width) {
  LineBreaker b = line_breaker_new(layout);
  b.layout_max_advance = b.line_max_advance = max_width.value_or(kUnbounded);
  for (;;) {
    BreakResult r = break_next_line(b);
    if (std::holds_alternative<std::monostate>(r)) break;
    if (std::holds_alternative<OutOfFlowBox>(r)) {
      // Out-of-flow boxes are not placed here; stepping past them lets the same line go on.
      ++b.metrics.item_index;
      b.metrics.item_end = b.metrics.item_index;
    }
  }
  line_breaker_finish(b);
}

// Can be run again with another alignment, as offset and justification are set anew from the
// recorded metrics.
void align_lines(TextLayout& layout, uint8_t alignment) {
  layout.alignment = alignment;
  const bool rtl = layout.base_rtl & 1;
  for (LineRecord& line : layout.lines) {
    const float t = line.trailing_whitespace;
    line.justify_extra = 0;
    // Right to left, the trailing whitespace lies at the left end, so a negative offset pushes it
    // outside and the visible text starts at the edge.
    const float base = rtl ? -t : line.indent;
    line.offset = base;
    // Trailing whitespace counts as free room. With a width of 100, no indent, an advance of 70
    // and 5 trailing, 35 are free; offset 35 ends the line at 105 and its visible text at 100.
    const float free = (line.end_x - line.start_x) - line.indent - line.advance + t;
    if (free <= 0) {
      // An overfull right-to-left line keeps its right edge and spills to the left: an advance of
      // 120 in 100 gives offset -20. A left-to-right one stays at its indent.
      if (rtl) line.offset = free - t;
      continue;
    }
    const float e = base + free;
    const bool soft = line.break_reason == BreakReason::Wrap || line.break_reason == BreakReason::Forced;
    switch (alignment) {
      case 0:
        // Alignments 0 and 1 depend on the text direction, while 2, 3 and 4 place the line left,
        // centred and right whatever the direction.
        if (rtl) line.offset = e;
        break;
      case 1:
        if (!rtl) line.offset = e;
        break;
      case 2:
        line.offset = base;
        break;
      case 3:
        line.offset = base + free * 0.5f;
        break;
      case 4:
        line.offset = e;
        break;
      case 5:
        // Only softly broken lines are stretched, with 30 free over 6 spaces giving 5 each. Other
        // lines, and those without inner spaces, start at their natural edge.
        if (soft && line.spaces != 0) {
          line.justify_extra = free / float(line.spaces);
        } else if (rtl) {
          line.offset = e;
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace text_engine
