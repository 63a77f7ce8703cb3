#include <gtest/gtest.h>

#include "text_engine/src/line/line_height.h"
#include "text_engine/src/line/style_builder.h"
#include "text_engine/tests/line_fixture.h"

namespace text_engine {
namespace {

using namespace text_engine::testing;

// A layout of one run and the given span metrics, enough for the accumulator.
TextLayout metrics_layout(std::vector<SpanMetrics> spans, RunStyle run = {}) {
  TextLayout l;
  l.span_metrics = std::move(spans);
  l.styles.resize(l.span_metrics.size());
  l.run_styles = {run};
  l.data.runs.resize(1);
  return l;
}

TEST(LineHeight, RunExtentsOverTheRootSpan) {
  SpanMetrics root;
  root.box_above = 10, root.box_below = 3;
  RunStyle run;
  run.metrics_valid = true;
  run.baseline = 12, run.below = 4, run.ascent = 9, run.descent = 2;
  TextLayout l = metrics_layout({root}, run);
  LineMetrics m;
  reset_line_metrics(m, l);
  EXPECT_EQ(line_height(m), 13.0f) << "the root span is the least line box";
  add_cluster_metrics(m, l, 0, 0, 0, {});
  EXPECT_EQ(m.box_above, 12.0f);
  EXPECT_EQ(m.box_below, 4.0f);
  EXPECT_EQ(line_height(m), 16.0f);
}

TEST(LineHeight, InlineBoxShifts) {
  SpanMetrics span;
  span.font_size = 12, span.x_height = 6, span.ascent = 9, span.descent = 3;
  TextLayout l = metrics_layout({span});
  struct Case {
    const char* name;
    VerticalAlign align;
    ParentAlign parent;
    float height;
    float shift;
  };
  const Case cases[] = {
      {"superscript", VerticalAlign::Superscript, ParentAlign::Baseline, 10, 4.0f},
      {"subscript", VerticalAlign::Subscript, ParentAlign::Baseline, 10, -2.4f},
      {"middle", VerticalAlign::Length, ParentAlign::Middle, 10, -2.0f},
      {"text top", VerticalAlign::Length, ParentAlign::TextTop, 5, 4.0f},
      {"text bottom", VerticalAlign::Length, ParentAlign::TextBottom, 5, -3.0f},
  };
  for (const Case& c : cases) {
    InlineBox box;
    box.align = c.align;
    box.parent_align = c.parent;
    box.height = c.height;
    EXPECT_NEAR(inline_box_shift(box, l), c.shift, 1e-5) << c.name;
    EXPECT_NEAR(box.shift, c.shift, 1e-5) << c.name;
  }
  InlineBox sup;
  sup.align = VerticalAlign::Superscript;
  sup.height = 10;
  LineMetrics m;
  m.box_above = m.box_below = kNegInf;
  const float s = inline_box_shift(sup, l);
  add_inline_box(m, sup, s, 10, 0, 0, false, 0);
  EXPECT_NEAR(m.box_above, 14.0f, 1e-5);
  EXPECT_NEAR(m.box_below, -4.0f, 1e-5);
  EXPECT_TRUE(m.has_content);
}

TEST(LineHeight, TopAlignedBoxesAndMaximumHeight) {
  SpanMetrics root;
  root.box_above = 12, root.box_below = 4;
  TextLayout l = metrics_layout({root});
  LineMetrics m;
  reset_line_metrics(m, l);
  InlineBox top;
  top.align = VerticalAlign::Top;
  top.height = 30;
  add_inline_box(m, top, 0, 30, 0, 0, false, 5);
  EXPECT_EQ(line_height(m), 30.0f);
  EXPECT_EQ(m.box_above, 12.0f) << "a top box adds nothing to the extents";
  EXPECT_FALSE(m.too_tall);
  m.max_height = 20;
  update_too_tall(m);
  EXPECT_TRUE(m.too_tall);

  LineMetrics empty;
  reset_line_metrics(empty, l);
  InlineBox flat;
  add_inline_box(empty, flat, 0, 0, 0, 0, false, 0);
  EXPECT_FALSE(empty.has_content) << "a box of height 0";
}

TEST(LineHeight, SpanChainsMergeOncePerLine) {
  SpanMetrics root, outer, inner;
  root.box_above = 10, root.box_below = 3;
  outer.box_above = 11, outer.box_below = 3, outer.parent = 0;
  inner.box_above = 8, inner.box_below = 6, inner.shift = 2, inner.parent = 1;
  TextLayout l = metrics_layout({root, outer, inner});
  LineMetrics m;
  reset_line_metrics(m, l);
  merge_span_chain(m, l, 2);
  EXPECT_EQ(m.visited, (std::vector<uint32_t>{0, 2, 1}));
  EXPECT_EQ(m.box_above, 11.0f);
  EXPECT_EQ(m.box_below, 4.0f) << "the inner span shifted up by 2";
  merge_span_chain(m, l, 2);
  EXPECT_EQ(m.visited.size(), 3u);
}

TEST(LineHeight, GroupsAfterABreakOpportunityAreCopies) {
  TextLayout l = metrics_layout({SpanMetrics{}});
  LineMetrics m;
  merge_align_group(m, 3, 5, 1, 5, 1, 0);
  m.committed = m.groups.size();  // a recorded opportunity
  const AlignGroup g = merge_align_group(m, 3, 8, 1, 8, 1, 0);
  EXPECT_EQ(g.box_above, 8.0f);
  ASSERT_EQ(m.groups.size(), 2u) << "the frozen entry stays";
  EXPECT_EQ(m.groups[0].box_above, 5.0f);
  auto collected = collect_align_groups(m);
  ASSERT_EQ(collected.size(), 1u);
  EXPECT_EQ(collected[0].box_above, 8.0f);
  m.groups.resize(1);  // going back to the opportunity
  EXPECT_EQ(collect_align_groups(m)[0].box_above, 5.0f);
  merge_align_group(m, 3, 9, 1, 9, 1, 0);
  m.committed = 0;
  merge_align_group(m, 3, 10, 1, 10, 1, 0);
  EXPECT_EQ(m.groups.back().box_above, 10.0f);
  EXPECT_EQ(m.groups.size(), 2u) << "an entry after the opportunity changes in place";
}

TEST(StyleBuilder, LaterPushesWinAndRunsKeepTheirBrush) {
  StyleBuilder b;
  b.text = "abcdef";
  b.push_font_size(10);
  b.push_brush(1, 1, 3);
  b.push_brush(2, 3, 5);
  b.push_font_size(20, 2, 4);
  const ResolvedStyles r = resolve_style_runs(b);
  ASSERT_EQ(r.runs.size(), 6u);
  EXPECT_EQ(r.runs[0].style, 0u);
  EXPECT_EQ(r.props[r.runs[1].style].brush, 1u);
  EXPECT_EQ(r.props[r.runs[2].style].font_size, 20.0f);
  EXPECT_EQ(r.props[r.runs[2].style].brush, 1u);
  EXPECT_EQ(r.props[r.runs[3].style].brush, 2u);
  EXPECT_EQ(r.props[r.runs[3].style].font_size, 20.0f);
  EXPECT_EQ(r.props[r.runs[4].style].font_size, 10.0f);
  EXPECT_EQ(r.runs[5].style, 0u) << "back to the root";
  EXPECT_EQ(r.props[0].font_size, 10.0f);
}

TEST(StyleBuilder, SpanMetricsFromTheFaceAndTheLineHeight) {
  LineEngine e;
  StyleProps p;
  p.families = {e.dejavu};
  p.font_size = 20;
  p.line_height = LineHeight{LineHeightKind::Absolute, 30};
  const SpanMetrics m = span_metrics_for(e.fonts, p, false);
  EXPECT_GT(m.ascent, 10);
  EXPECT_GT(m.descent, 2);
  EXPECT_NEAR(m.box_above + m.box_below, 30, 1e-4);
  EXPECT_NEAR(m.box_above - m.ascent, m.box_below - m.descent, 1e-4) << "half leading on both sides";
  p.line_height = LineHeight{LineHeightKind::FontSizeRelative, 2};
  const SpanMetrics r = span_metrics_for(e.fonts, p, true);
  EXPECT_NEAR(r.box_above + r.box_below, 40, 1e-4);
  EXPECT_EQ(r.ascent, std::round(r.ascent));

  // A 30-high absolute line height makes every line 30 high.
  StyleBuilder b = e.builder("ab\ncd", 10);
  b.push_line_height(LineHeight{LineHeightKind::Absolute, 30});
  TextLayout l = e.layout(b);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_NEAR(l.lines[0].height, 30, 1e-4);
  EXPECT_NEAR(l.lines[1].top, 30, 1e-4);
}

}  // namespace
}  // namespace text_engine
