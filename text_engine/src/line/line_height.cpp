/*
 * Builds up the vertical extents of the line in progress inside a LineMetrics, which the functions
 * here take and change in place. After reset_line_metrics, clusters and inline boxes raise running
 * maxima, either on the line itself or, when their span has a nonzero group, in a separate
 * AlignGroup whose offset is not yet known. line_height combines those maxima, and update_too_tall
 * compares the result with max_height after each addition. The visited and groups lists mostly
 * grow at the end, so going back to an earlier break can cut them to a recorded length.
 */
#include "text_engine/src/line/line_height.h"

#include <cmath>

namespace text_engine {

namespace {

// The larger of two extents; a NaN on either side yields the other.
inline float raise(float a, float b) { return std::fmax(a, b); }

float pair_height(float above, float below) {
  // Both extents still at minus infinity mean nothing was merged, so the height is 0 rather than
  // minus infinity.
  if (above == kNegInf && below == kNegInf) return 0.0f;
  return above + below;
}

void raise_line(LineMetrics& m, float a, float b, float c, float d) {
  m.box_above = raise(m.box_above, a);
  m.box_below = raise(m.box_below, b);
  m.content_above = raise(m.content_above, c);
  m.content_below = raise(m.content_below, d);
}

void merge_into_group(LineMetrics& m, uint32_t key, float a, float b, float c, float d, float shift) {
  const AlignGroup g = merge_align_group(m, key, a, b, c, d, shift);
  m.group_height = raise(m.group_height, g.height());
}

}  // namespace

float AlignGroup::height() const { return pair_height(box_above, box_below); }

float line_height(const LineMetrics& m) {
  float h = pair_height(m.box_above, m.box_below);
  h = raise(h, m.group_height);
  h = raise(h, m.top_height);
  return raise(h, m.bottom_height);
}

void update_too_tall(LineMetrics& m) { m.too_tall = m.max_height != kUnbounded && m.max_height < line_height(m); }

void reset_line_metrics(LineMetrics& m, const TextLayout& layout) {
  m.last_item = ~uint64_t(0);
  m.last_style = 0;
  m.box_above = m.box_below = m.content_above = m.content_below = kNegInf;
  m.group_height = m.top_height = m.bottom_height = 0;
  m.has_content = false;
  m.x = 0;
  // The visited list must be emptied before the chain of style 0 is merged below, or that merge
  // would return at once and the new line would lose the root extents. The item position and
  // max_height are kept.
  truncate_visited(m, 0);
  m.groups.clear();
  m.committed = 0;
  merge_span_chain(m, layout, 0);
  update_too_tall(m);
}

void truncate_visited(LineMetrics& m, size_t len) {
  // The per-style places are cleared while the tail still names them; shrinking first would leave
  // dropped styles marked as merged.
  for (size_t i = len; i < m.visited.size(); ++i) m.visited_at[m.visited[i]] = 0;
  if (m.visited.size() > len) m.visited.resize(len);
}

void merge_span_chain(LineMetrics& m, const TextLayout& layout, uint32_t style) {
  for (;;) {
    // A line of many styles asks this per cluster: the places make it a lookup, not a scan.
    if (style < m.visited_at.size() && m.visited_at[style] != 0) return;
    if (style >= m.visited_at.size()) m.visited_at.resize(size_t(style) + 1, 0);
    m.visited.push_back(style);
    // The place is stored plus one so that 0 can mean absent. With parents 5 to 2 to 0 and style 0
    // already merged, the walk adds 5 and 2, then stops.
    m.visited_at[style] = uint32_t(m.visited.size());
    if (style >= layout.span_metrics.size()) return;
    const SpanMetrics& s = layout.span_metrics[style];
    if (s.group != 0) {
      merge_into_group(m, s.group, s.box_above, s.box_below, s.ascent, s.descent, s.shift);
    } else {
      // A positive shift moves the span up: extents 10 above and 4 below with shift 3 become 13
      // and 1, leaving their sum unchanged.
      raise_line(m, s.box_above + s.shift, s.box_below - s.shift, s.ascent + s.shift, s.descent - s.shift);
    }
    if (style == 0) return;
    style = s.parent;
  }
}

void add_cluster_metrics(LineMetrics& m, const TextLayout& layout, uint64_t item, uint64_t run_index, uint32_t style,
                         std::span<const TextChar> chars) {
  m.last_item = item;
  m.last_style = style;
  if (m.visited.empty() || m.visited.back() != style) merge_span_chain(m, layout, style);
  const RunStyle& rs = layout.run_styles.at(run_index);
  if (rs.mid_cluster_style_change && chars.size() >= 2) {
    // Later characters of the cluster may have other styles; their span chains count too, though
    // the run extents below use only the cluster's own style.
    for (size_t k = 1; k < chars.size(); ++k) {
      if (chars[k].style != style) merge_span_chain(m, layout, chars[k].style);
    }
  }
  float e[4];
  if (rs.metrics_valid) {
    e[0] = rs.baseline, e[1] = rs.below, e[2] = rs.ascent, e[3] = rs.descent;
  } else if (style < layout.styles.size() &&
             layout.styles[style].line_height.kind == LineHeightKind::MetricsRelative) {
    const RunRecord& run = layout.data.runs.at(run_index);
    float a = run.ascent, d = run.descent, l = run.leading;
    if (layout.round_metrics) a = round_half_away(a), d = round_half_away(d), l = round_half_away(l);
    // The extra height is split around the text. With ascent 8, descent 2, no leading and factor
    // 1.5, h is 15 and half is 2.5, giving 10.5 above and 4.5 below; with rounding, half floors to
    // 2 and gives 10 and 5.
    const float h = layout.styles[style].line_height.value * ((a + d) + l);
    float half = (h - (a + d)) * 0.5f;
    if (layout.round_metrics) half = std::floor(half);
    e[0] = half + a, e[1] = h - (half + a), e[2] = a, e[3] = d;
  } else {
    // The span chains may already have raised the line, so the flag is refreshed even without run
    // extents.
    update_too_tall(m);
    return;
  }
  float s = 0;
  uint32_t g = 0;
  if (style < layout.span_metrics.size()) s = layout.span_metrics[style].shift, g = layout.span_metrics[style].group;
  if (g != 0) {
    merge_into_group(m, g, e[0], e[1], e[2], e[3], s);
  } else {
    raise_line(m, e[0] + s, e[1] - s, e[2] + s, e[3] - s);
  }
  update_too_tall(m);
}

float inline_box_shift(InlineBox& box, const TextLayout& layout) {
  SpanMetrics p{};
  p.group = 0;
  if (box.parent_style < layout.span_metrics.size()) p = layout.span_metrics[box.parent_style];
  // A box without a baseline stands with its bottom edge on the baseline.
  const float above = box.has_baseline ? box.baseline : box.height;
  const float below = box.height - above;
  float a = 0;
  switch (box.parent_align) {
    case ParentAlign::Baseline:
      a = 0;
      break;
    case ParentAlign::TextTop:
      a = p.ascent - above;
      break;
    case ParentAlign::TextBottom:
      a = below - p.descent;
      break;
    case ParentAlign::Middle:
      // Centres the box half an x-height above the baseline: x-height 8 with 20 above and 0 below
      // gives -6, so the box reaches from 14 above to 6 below.
      a = p.x_height * 0.5f + (above - below) * -0.5f;
      break;
  }
  float e = 0;
  switch (box.align) {
    case VerticalAlign::Length:
      e = box.align_length;
      break;
    case VerticalAlign::Subscript:
      e = p.font_size / -5.0f;
      break;
    case VerticalAlign::Superscript:
      e = p.font_size / 3.0f;
      break;
    default:
      e = 0;
  }
  float shift = p.child_shift + (a + e);
  if (layout.round_metrics) shift = round_half_away(shift);
  // The shift is also kept on the box, because line_items_next reads it to place the box
  // vertically.
  box.shift = shift;
  return shift;
}

void add_inline_box(LineMetrics& m, const InlineBox& box, float shift, float above, float below, uint32_t key,
                    bool round_metrics, float new_x) {
  ++m.item_index;
  ++m.item_end;
  if (m.item_end < m.item_index) m.item_end = m.item_index;
  m.x = new_x;
  // These boxes hang from the line's edges, not its baseline, so only their height counts.
  if (box.align == VerticalAlign::Top || box.align == VerticalAlign::Bottom) {
    float h = box.height;
    if (round_metrics) h = round_half_away(h);
    if (h > 0) m.has_content = true;
    if (box.align == VerticalAlign::Bottom) {
      m.bottom_height = raise(m.bottom_height, h);
    } else {
      m.top_height = raise(m.top_height, h);
    }
  } else {
    if (std::isfinite(above) && std::isfinite(below) && !(above == 0 && below == 0)) m.has_content = true;
    if (key != 0) {
      merge_into_group(m, key, above, below, above, below, shift);
    } else {
      raise_line(m, above + shift, below - shift, above + shift, below - shift);
    }
  }
  update_too_tall(m);
}

AlignGroup merge_align_group(LineMetrics& m, uint32_t key, float e0, float e1, float e2, float e3, float shift) {
  AlignGroup cand;
  cand.key = key;
  cand.box_above = e0 + shift;
  cand.box_below = e1 - shift;
  cand.content_above = e2 + shift;
  cand.content_below = e3 - shift;
  for (size_t i = m.groups.size(); i-- > 0;) {
    AlignGroup& g = m.groups[i];
    if (g.key != key) continue;
    AlignGroup merged = g;
    merged.box_above = raise(g.box_above, cand.box_above);
    merged.box_below = raise(g.box_below, cand.box_below);
    merged.content_above = raise(g.content_above, cand.content_above);
    merged.content_below = raise(g.content_below, cand.content_below);
    auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    if (same(merged.box_above, g.box_above) && same(merged.box_below, g.box_below) &&
        same(merged.content_above, g.content_above) && same(merged.content_below, g.content_below)) {
      return g;
    }
    // Entries below committed stay untouched and a newer copy is appended instead, so a recorded
    // shorter length still describes the older state. Hence the search runs from the back, where
    // the latest entry for a key lies.
    if (i >= m.committed) {
      g = merged;
    } else {
      m.groups.push_back(merged);
    }
    return merged;
  }
  // A NaN extent in a new group becomes minus infinity, the same as unset.
  cand.box_above = raise(cand.box_above, kNegInf);
  cand.box_below = raise(cand.box_below, kNegInf);
  cand.content_above = raise(cand.content_above, kNegInf);
  cand.content_below = raise(cand.content_below, kNegInf);
  m.groups.push_back(cand);
  return cand;
}

std::vector<AlignGroup> collect_align_groups(const LineMetrics& m) {
  std::vector<AlignGroup> out;
  // Walking backwards keeps just the latest entry for each key, since older ones may be superseded
  // copies.
  for (size_t i = m.groups.size(); i-- > 0;) {
    bool kept = false;
    for (const AlignGroup& g : out) kept = kept || g.key == m.groups[i].key;
    if (!kept) out.push_back(m.groups[i]);
  }
  return out;
}

}  // namespace text_engine
