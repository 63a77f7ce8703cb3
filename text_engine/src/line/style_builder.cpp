/*
 * Turns a text with overlapping style pushes into a shaped and, on request, broken and aligned
 * layout. The pushes are first resolved into a list of distinct styles and a gapless sequence of
 * runs that index it. Shaping derives several tables from that list, all sharing its indices, then
 * analyses the text, maps each character to its style and itemizes. Style 0 is the root style,
 * which also supplies the font size that subscripts and superscripts are measured by.
 */
#include "text_engine/src/line/style_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <queue>

#include "text_engine/src/break_overrides.h"
#include "text_engine/src/line/line_break.h"
#include "text_engine/src/shape/shaped_text.h"

namespace text_engine {

namespace {

// Copies only the property the push names; the other fields of its value are defaults and must not
// reach the target. A new property needs a case here, or its pushes have no effect.
void apply(StyleProps& d, const StylePush& p) {
  const StyleProps& v = p.value;
  switch (p.prop) {
    case StyleProp::Families: d.families = v.families; break;
    case StyleProp::Language: d.language = v.language; break;
    case StyleProp::FontSize: d.font_size = v.font_size; break;
    case StyleProp::Weight: d.weight = v.weight; break;
    case StyleProp::Width: d.width = v.width; break;
    case StyleProp::Slant: d.slant = v.slant; break;
    case StyleProp::Features: d.features = v.features; break;
    case StyleProp::Variations: d.variations = v.variations; break;
    case StyleProp::LineHeight: d.line_height = v.line_height; break;
    case StyleProp::LetterSpacing: d.letter_spacing = v.letter_spacing; break;
    case StyleProp::WordSpacing: d.word_spacing = v.word_spacing; break;
    case StyleProp::OverflowWrap: d.overflow_wrap = v.overflow_wrap; break;
    case StyleProp::NoWrap: d.no_wrap = v.no_wrap; break;
    case StyleProp::WhiteSpace: d.white_space = v.white_space; break;
    case StyleProp::WordOption: d.word_option = v.word_option; break;
    case StyleProp::Strictness: d.strictness = v.strictness; break;
    case StyleProp::WrapMode: d.wrap_mode = v.wrap_mode; break;
    case StyleProp::Brush: d.brush = v.brush; break;
    case StyleProp::VerticalAlign:
      d.vertical_align = v.vertical_align;
      d.vertical_align_length = v.vertical_align_length;
      break;
  }
}

}  // namespace

// Ranges are stored unchecked; resolve_style_runs clamps them to the text and drops empty ones.
// The order of calls matters: where two pushes of one property overlap, the later call wins.
void StyleBuilder::push(StyleProp prop, const StyleProps& value, uint64_t start, uint64_t end) {
  pushes.push_back(StylePush{start, end, prop, value});
}

void StyleBuilder::push_families(std::vector<FamilyId> f, uint64_t start, uint64_t end) {
  StyleProps v;
  v.families = std::move(f);
  push(StyleProp::Families, v, start, end);
}

void StyleBuilder::push_font_size(float size, uint64_t start, uint64_t end) {
  StyleProps v;
  v.font_size = size;
  push(StyleProp::FontSize, v, start, end);
}

void StyleBuilder::push_line_height(LineHeight lh, uint64_t start, uint64_t end) {
  StyleProps v;
  v.line_height = lh;
  push(StyleProp::LineHeight, v, start, end);
}

void StyleBuilder::push_brush(uint32_t brush, uint64_t start, uint64_t end) {
  StyleProps v;
  v.brush = brush;
  push(StyleProp::Brush, v, start, end);
}

// Both fields travel in one push, so a later alignment also replaces the length of an earlier one.
void StyleBuilder::push_vertical_align(VerticalAlign align, float length, uint64_t start, uint64_t end) {
  StyleProps v;
  v.vertical_align = align;
  v.vertical_align_length = length;
  push(StyleProp::VerticalAlign, v, start, end);
}

// Sweeps over the text from cut to cut, where a cut is any byte at which a push starts or ends.
// With size 16 pushed on 0–10 and then size 20 on 3–5, the cuts are 0, 3, 5, 10; the root has size
// 16, and the runs are 0–3 with style 0, 3–5 with style 1 and 5–10 with style 0 again.
ResolvedStyles resolve_style_runs(const StyleBuilder& b) {
  ResolvedStyles out;
  const uint64_t len = b.text.size();
  StyleProps root;
  for (const StylePush& p : b.pushes) {
    // Pushes over the whole text make up the root. For an empty text the end test always holds, so
    // a push that starts at 0 still sets the style the empty line is measured with.
    if (p.start == 0 && std::min(p.end, len) >= len) apply(root, p);
  }
  out.props.push_back(root);

  // Pushes that cover some text, by start; the cuts between stretches.
  std::vector<uint32_t> order;
  std::vector<uint64_t> cuts{0, len};
  order.reserve(b.pushes.size());
  for (uint32_t i = 0; i < b.pushes.size(); ++i) {
    const StylePush& p = b.pushes[i];
    const uint64_t s = std::min(p.start, len), e = std::min(p.end, len);
    if (p.start >= p.end || s >= e) continue;
    order.push_back(i);
    cuts.push_back(s);
    cuts.push_back(e);
  }
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return b.pushes[x].start < b.pushes[y].start; });
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  // Per property, the covering pushes with the latest on top; expired ones leave lazily.
  std::array<std::priority_queue<uint32_t>, kStylePropCount> active;
  size_t next = 0;
  for (size_t c = 0; c + 1 < cuts.size(); ++c) {
    const uint64_t s = cuts[c], e = cuts[c + 1];
    while (next < order.size() && std::min(b.pushes[order[next]].start, len) <= s) {
      active[size_t(b.pushes[order[next]].prop)].push(order[next]);
      ++next;
    }
    // Starts from the defaults, not from the root: pushes over the whole text are in the heaps too
    // and are applied again here.
    StyleProps props;
    // An expired push is dropped only once it reaches the top. Below a live one it does no harm,
    // since only the top is applied.
    for (auto& heap : active) {
      while (!heap.empty() && std::min(b.pushes[heap.top()].end, len) <= s) heap.pop();
      if (!heap.empty()) apply(props, b.pushes[heap.top()]);
    }
    uint32_t index = 0;
    // Only the root and the preceding run are compared, so equal styles with a different one
    // between them get separate indices. Top and bottom alignment groups are named by these
    // indices.
    if (!(props == root)) {
      if (!out.runs.empty() && out.props[out.runs.back().style] == props) {
        index = out.runs.back().style;
      } else {
        index = uint32_t(out.props.size());
        out.props.push_back(std::move(props));
      }
    }
    if (!out.runs.empty() && out.runs.back().style == index && out.runs.back().end == s) {
      out.runs.back().end = e;
    } else {
      out.runs.push_back(StyleRun{s, e, index});
    }
  }
  // An empty text has the single cut 0 and no stretch; this run spares callers the case of an
  // empty list.
  if (out.runs.empty()) out.runs.push_back(StyleRun{0, 0, 0});
  return out;
}

ResolvedStyle to_resolved_style(const StyleProps& p) {
  ResolvedStyle r;
  r.families = p.families;
  r.font_size = p.font_size;
  r.attributes = FontAttributes{p.width, p.weight, p.slant};
  r.language = p.language;
  r.variations = p.variations;
  r.features = p.features;
  r.line_height = p.line_height;
  r.word_spacing = p.word_spacing;
  r.letter_spacing = p.letter_spacing;
  r.word_option = p.word_option;
  r.strictness = p.strictness;
  r.wrap_mode = p.wrap_mode;
  r.brush = p.brush;
  return r;
}

StyleRecord to_style_record(const StyleProps& p) {
  StyleRecord s;
  s.line_height = p.line_height;
  s.font_size = p.font_size;
  s.letter_spacing = p.letter_spacing;
  s.word_spacing = p.word_spacing;
  s.brush = p.brush;
  // Decorations start out in the text's own brush.
  s.underline.brush = s.strikethrough.brush = p.brush;
  s.no_wrap = p.no_wrap;
  s.overflow_wrap = p.overflow_wrap;
  s.white_space = p.white_space;
  s.vertical_align = uint32_t(p.vertical_align);
  return s;
}

// Computes how far a style's line box reaches above and below its baseline. If no font matches,
// the default face metrics stand in.
SpanMetrics span_metrics_for(const FontCollection& fonts, const StyleProps& p, bool round_metrics) {
  SpanMetrics m;
  m.font_size = p.font_size;
  FaceMetrics fm;
  if (auto match = fonts.query(p.families, FontAttributes{p.width, p.weight, p.slant}); match && match->blob) {
    fm = face_metrics(match->blob->bytes, match->index, p.font_size);
  }
  float a = fm.ascent, d = fm.descent, l = fm.leading;
  if (round_metrics) a = std::round(a), d = std::round(d), l = std::round(l);
  m.ascent = a;
  m.descent = d;
  m.x_height = fm.x_height.value_or(a * 0.5f);
  float h = 0;
  switch (p.line_height.kind) {
    case LineHeightKind::Absolute: h = p.line_height.value; break;
    case LineHeightKind::FontSizeRelative: h = p.line_height.value * p.font_size; break;
    case LineHeightKind::MetricsRelative: h = p.line_height.value * (a + d + l); break;
  }
  // Half of the space left after ascent and descent goes above the text, and is negative when the
  // line height is smaller than both. With height 24, ascent 15 and descent 4 it is 2.5, floored
  // to 2 when rounding.
  float half = (h - (a + d)) * 0.5f;
  if (round_metrics) half = std::floor(half);
  m.box_above = half + a;
  // Taken as the remainder, so the two parts add up to the line height even after the floor: 17
  // above leaves 7 below.
  m.box_below = h - m.box_above;
  return m;
}

// Subscripts and superscripts move by a share of the root's font size, not their own: at 15 they
// shift by -3 and 5. Top and bottom get no shift here, only a group named after their style.
void apply_vertical_align(SpanMetrics& m, const StyleProps& p, uint32_t style, float root_font_size,
                          bool round_metrics) {
  float shift = 0;
  switch (p.vertical_align) {
    case VerticalAlign::Length:
      shift = p.vertical_align_length;
      break;
    case VerticalAlign::Subscript:
      shift = root_font_size / -5.0f;
      break;
    case VerticalAlign::Superscript:
      shift = root_font_size / 3.0f;
      break;
    case VerticalAlign::Top:
    case VerticalAlign::Bottom:
      m.group = style;
      break;
  }
  m.shift = round_metrics ? round_half_away(shift) : shift;
}

TextLayout shape_layout(const FontCollection& fonts, LayoutContext& ctx, const StyleBuilder& b) {
  const ResolvedStyles rs = resolve_style_runs(b);
  TextLayout layout;
  layout.text_len = b.text.size();
  layout.round_metrics = b.round_metrics;
  layout.indent = b.indent;
  layout.indent_each_line = b.indent_each_line;
  layout.indent_hanging = b.indent_hanging;
  std::vector<ResolvedStyle> resolved;
  for (const StyleProps& p : rs.props) {
    resolved.push_back(to_resolved_style(p));
    layout.styles.push_back(to_style_record(p));
    layout.span_metrics.push_back(span_metrics_for(fonts, p, b.round_metrics));
    // The root is skipped: it is the reference that other styles shift against.
    if (layout.span_metrics.size() > 1) {
      apply_vertical_align(layout.span_metrics.back(), p, uint32_t(layout.span_metrics.size() - 1),
                           rs.props[0].font_size, b.round_metrics);
    }
  }

  // An empty text is analysed and shaped as one space.
  const std::string_view text = b.text.empty() ? std::string_view(" ") : std::string_view(b.text);
  AnalysisInput in;
  in.override = ascii_break_override;
  in.base_direction = b.base_direction;
  for (const StyleRun& r : rs.runs) {
    const StyleProps& p = rs.props[r.style];
    // Stretches with the default word option, strictness and language need no segment. Neighbours
    // that differ only in other properties, such as the brush, are joined into one.
    if (p.word_option != 0 || p.strictness != 2 || !p.language.empty()) {
      BreakSegment seg{r.start, r.end, p.language.substr(0, 12), p.word_option, p.strictness};
      BreakSegment* last = in.segments.empty() ? nullptr : &in.segments.back();
      if (last && last->end == seg.start && last->language == seg.language && last->word_option == seg.word_option &&
          last->strictness == seg.strictness) {
        last->end = seg.end;
      } else {
        in.segments.push_back(seg);
      }
    }
    if (p.wrap_mode == 3) {
      if (!in.space_breaks.empty() && in.space_breaks.back().second == r.start) {
        in.space_breaks.back().second = r.end;
      } else {
        in.space_breaks.emplace_back(r.start, r.end);
      }
    }
  }
  // Must run before the code below, which reads the paragraph level, characters and offsets it
  // leaves in the context.
  analyze_text(ctx.bidi, text, in, ctx.analysis);
  layout.base_rtl = ctx.analysis.paragraph_level & 1;

  std::vector<uint32_t> per_char(ctx.analysis.chars.size(), 0);
  size_t r = 0;
  for (size_t k = 0; k < per_char.size(); ++k) {
    // Offsets ascend, so one forward pass over the runs is enough. The bound keeps the last run in
    // use for whatever follows its end.
    const uint64_t off = ctx.analysis.offsets[k];
    while (r + 1 < rs.runs.size() && rs.runs[r].end <= off) ++r;
    per_char[k] = b.text.empty() ? 0 : rs.runs[r].style;
  }

  layout.boxes = b.boxes;
  // The stable sort keeps boxes at the same position in the order they were added.
  std::stable_sort(layout.boxes.begin(), layout.boxes.end(),
                   [](const InlineBox& x, const InlineBox& y) { return x.position < y.position; });
  std::vector<uint64_t> positions;
  for (InlineBox& box : layout.boxes) {
    // Clamping after the sort cannot disturb the order: in a text of 5 bytes, boxes at 5 and 9
    // both end up at 5. An empty text puts them at 0, before the space shaped in its place. Entry
    // i of positions belongs to box i.
    box.position = std::min<uint64_t>(box.position, b.text.size());
    positions.push_back(box.position);
  }
  ItemizeInput ii;
  ii.text = text;
  ii.analysis = &ctx.analysis;
  ii.styles = per_char;
  ii.resolved = resolved;
  ii.box_positions = positions;
  ii.round_metrics = b.round_metrics;
  itemize_and_shape(fonts, ctx, ii, layout);
  return layout;
}

// Shaping does not depend on the width; only line breaking sees it. Alignment comes last because
// it works on the finished lines.
TextLayout build_layout(const FontCollection& fonts, LayoutContext& ctx, const StyleBuilder& b,
                        std::optional<float> max_width, uint8_t alignment) {
  TextLayout layout = shape_layout(fonts, ctx, b);
  break_all_lines(layout, max_width);
  align_lines(layout, alignment);
  return layout;
}

}  // namespace text_engine
