/*
 * Checks how the height of a line grows out of spans, runs and inline boxes, and how pushed styles
 * turn into runs. The first tests fill TextLayout and LineMetrics by hand, so that the extents
 * above and below the baseline are small exact numbers: `reset_line_metrics` starts a line from
 * the root span, the add and merge calls widen it, and `line_height` reads the result. The style
 * tests compare `resolve_style_runs` with hand-worked values and with a slow reference. The last
 * ones follow vertical alignment and line heights through a real layout.
 */
#include <gtest/gtest.h>

#include <random>

#include "text_engine/src/line/line_height.h"
#include "text_engine/src/line/line_items.h"
#include "text_engine/src/line/style_builder.h"
#include "text_engine/tests/line_fixture.h"

namespace text_engine::line_height_test {
namespace {

using namespace text_engine::testing;

// A layout of one run and the given span metrics, enough for the accumulator.
TextLayout metrics_layout(std::vector<SpanMetrics> spans, RunStyle run = {}) {
  TextLayout l;
  l.span_metrics = std::move(spans);
  // Sized from the member because `spans` has been moved from. Styles and span metrics have equal
  // length, so one index serves both.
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
  // Baseline and below exceed the root's 10 and 3 while ascent and descent do not, so the results
  // show which pair enters the line box.
  run.baseline = 12, run.below = 4, run.ascent = 9, run.descent = 2;
  TextLayout l = metrics_layout({root}, run);
  LineMetrics m;
  reset_line_metrics(m, l);
  EXPECT_EQ(line_height(m), 13.0f) << "the root span is the least line box";
  // Each side takes the larger value on its own: max(10, 12) above and max(3, 4) below, 16
  // together.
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
  // Positive shifts go up. Superscript is 12 / 3 and subscript -12 / 5, from the font size. Middle
  // puts the box's centre at half the x-height: 6 / 2 - 10 / 2 = -2. Text top is the ascent less
  // the box's height, 9 - 5, and text bottom is the descent downwards.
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
    // The shift is both returned and stored in the box, so each case starts from a new box.
    EXPECT_NEAR(inline_box_shift(box, l), c.shift, 1e-5) << c.name;
    EXPECT_NEAR(box.shift, c.shift, 1e-5) << c.name;
  }
  InlineBox sup;
  sup.align = VerticalAlign::Superscript;
  sup.height = 10;
  LineMetrics m;
  // Starting from negative infinity instead of the root span lets the box alone set the extents.
  // From 0, the negative extent below would be lost.
  m.box_above = m.box_below = kNegInf;
  const float s = inline_box_shift(sup, l);
  add_inline_box(m, sup, s, 10, 0, 0, false, 0);
  // Raised by 4, the box reaches from 4 to 14 above the baseline. Below is therefore -4, and the
  // sum is still the box's height of 10.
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
  // The root needs 12 + 4 = 16 and the box 30. A top-aligned box has no fixed place against the
  // baseline, so it raises the line's height without touching the extents.
  add_inline_box(m, top, 0, 30, 0, 0, false, 5);
  EXPECT_EQ(line_height(m), 30.0f);
  EXPECT_EQ(m.box_above, 12.0f) << "a top box adds nothing to the extents";
  EXPECT_FALSE(m.too_tall);
  m.max_height = 20;
  // The flag is stored, so a changed limit has to be followed by this call. Here 30 exceeds 20.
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
  // The reset recorded the root first. The merge then walks from the inner span to its parent and
  // stops at the root, which is already listed.
  EXPECT_EQ(m.visited, (std::vector<uint32_t>{0, 2, 1}));
  // Above is the largest of 10, 11 and 8 + 2. Below is the largest of 3, 3 and 6 - 2.
  EXPECT_EQ(m.box_above, 11.0f);
  EXPECT_EQ(m.box_below, 4.0f) << "the inner span shifted up by 2";
  merge_span_chain(m, l, 2);
  EXPECT_EQ(m.visited.size(), 3u);
  truncate_visited(m, 1);  // back to an opportunity before the span
  EXPECT_EQ(m.visited, (std::vector<uint32_t>{0}));
  merge_span_chain(m, l, 1);
  EXPECT_EQ(m.visited, (std::vector<uint32_t>{0, 1})) << "a forgotten style merges again";
}

TEST(LineHeight, GroupsAfterABreakOpportunityAreCopies) {
  TextLayout l = metrics_layout({SpanMetrics{}});
  LineMetrics m;
  merge_align_group(m, 3, 5, 1, 5, 1, 0);
  // Entries before `committed` are frozen, because going back to the opportunity must find them as
  // they were. Merging into one of them appends a changed copy instead.
  m.committed = m.groups.size();  // a recorded opportunity
  const AlignGroup g = merge_align_group(m, 3, 8, 1, 8, 1, 0);
  EXPECT_EQ(g.box_above, 8.0f);
  ASSERT_EQ(m.groups.size(), 2u) << "the frozen entry stays";
  EXPECT_EQ(m.groups[0].box_above, 5.0f);
  // Two entries now belong to group 3, and the later one stands for the group.
  auto collected = collect_align_groups(m);
  ASSERT_EQ(collected.size(), 1u);
  EXPECT_EQ(collected[0].box_above, 8.0f);
  m.groups.resize(1);  // going back to the opportunity
  EXPECT_EQ(collect_align_groups(m)[0].box_above, 5.0f);
  merge_align_group(m, 3, 9, 1, 9, 1, 0);
  // With nothing frozen, the merge may overwrite the last entry: 9 becomes 10 and no third entry
  // is added.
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
  // The edges at 1, 2, 3, 4 and 5 cut the text into six runs of one letter. Size 20 covers "cd",
  // across the change from brush 1 to brush 2 at 3.
  ASSERT_EQ(r.runs.size(), 6u);
  EXPECT_EQ(r.runs[0].style, 0u);
  EXPECT_EQ(r.props[r.runs[1].style].brush, 1u);
  EXPECT_EQ(r.props[r.runs[2].style].font_size, 20.0f);
  EXPECT_EQ(r.props[r.runs[2].style].brush, 1u);
  EXPECT_EQ(r.props[r.runs[3].style].brush, 2u);
  EXPECT_EQ(r.props[r.runs[3].style].font_size, 20.0f);
  EXPECT_EQ(r.props[r.runs[4].style].font_size, 10.0f);
  EXPECT_EQ(r.runs[5].style, 0u) << "back to the root";
  // A push over the whole text goes into the root style, entry 0, so letters without other pushes
  // use that entry.
  EXPECT_EQ(r.props[0].font_size, 10.0f);
}

// Every stretch between push edges, with every covering push applied in push order.
std::vector<StyleProps> reference_props(const StyleBuilder& b) {
  std::vector<StyleProps> out(b.text.size());
  for (size_t i = 0; i < b.text.size(); ++i) {
    // All pushes that cover byte `i` are put on a text of one letter. They then share the same
    // range, so no edges are left to resolve and just their order counts.
    StyleBuilder one;
    one.text = "x";
    for (const StylePush& p : b.pushes) {
      // Empty and reversed ranges cover nothing, and an end past the text is cut back to its size.
      if (p.start < p.end && p.start <= i && i < std::min<uint64_t>(p.end, b.text.size())) {
        one.push(p.prop, p.value, 0, 1);
      }
    }
    const ResolvedStyles r = resolve_style_runs(one);
    out[i] = r.props[r.runs[0].style];
  }
  return out;
}

TEST(StyleBuilder, RunsMatchApplyingEveryCoveringPushInOrder) {
  // A fixed seed, so that a failing round can be repeated.
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    StyleBuilder b;
    b.text = std::string(30, 'a');
    for (int k = 0; k < 25; ++k) {
      // Values run to 33 on a text of 30, so some ranges pass the end, and some are empty or
      // reversed.
      const uint64_t s = rng() % 34, e = rng() % 34;
      switch (rng() % 5) {
        // The few possible values make equal neighbouring styles likely, which exercises the
        // merging of runs.
        case 0: b.push_font_size(float(rng() % 4 + 10), s, e); break;
        case 1: b.push_brush(uint32_t(rng() % 3), s, e); break;
        case 2: b.push_line_height(LineHeight{LineHeightKind::Absolute, float(rng() % 2 + 20)}, s, e); break;
        case 3: b.push_vertical_align(VerticalAlign(rng() % 5), 2, s, e); break;
        default: b.push_families({FamilyId(rng() % 2)}, rng() % 2 ? 0 : s, rng() % 2 ? ~uint64_t(0) : e); break;
      }
    }
    const ResolvedStyles r = resolve_style_runs(b);
    const std::vector<StyleProps> want = reference_props(b);
    uint64_t at = 0;
    for (size_t i = 0; i < r.runs.size(); ++i) {
      const StyleRun& run = r.runs[i];
      // Each run must start where the one before ended, which rules out gaps and overlaps. The
      // check after the loop does the same for the end of the text.
      ASSERT_EQ(run.start, at) << "runs cover the text in order";
      if (i > 0) {
        EXPECT_NE(run.style, r.runs[i - 1].style) << "equal neighbours merge";
      }
      for (uint64_t c = run.start; c < run.end; ++c) EXPECT_EQ(r.props[run.style], want[c]) << round << " @" << c;
      at = run.end;
    }
    EXPECT_EQ(at, b.text.size());
  }
}

TEST(StyleBuilder, VerticalAlignFromText) {
  LineEngine e;
  StyleBuilder b = e.builder("base sup", 20);
  b.push_font_size(10, 5, 8);
  b.push_vertical_align(VerticalAlign::Superscript, 0, 5, 8);
  TextLayout l = e.layout(b);
  ASSERT_EQ(l.lines.size(), 1u);
  std::vector<float> ys;
  LineItemsIter it = line_items(l, 0);
  while (auto el = line_items_next(it)) {
    if (const auto* g = std::get_if<GlyphRunView>(&*el)) ys.push_back(g->y);
  }
  ASSERT_EQ(ys.size(), 2u);
  // y grows downwards, so a raised run has the smaller value. The shift is 20 / 3, from the
  // surrounding size, and not 10 / 3 from the run's own.
  EXPECT_NEAR(ys[0] - ys[1], 20.0f / 3, 1e-4) << "raised by a third of the root size";

  // A bottom-aligned large run sits on the line's bottom, not on its baseline.
  StyleBuilder t = e.builder("small BIG", 10);
  t.push_font_size(30, 6, 9);
  t.push_vertical_align(VerticalAlign::Bottom, 0, 6, 9);
  TextLayout bl = e.layout(t);
  ASSERT_EQ(bl.lines.size(), 1u);
  const SpanMetrics& big = bl.span_metrics.back();
  // A run aligned to the line's bottom belongs to a group of its own, apart from the text on the
  // baseline in group 0.
  EXPECT_NE(big.group, 0u);
  EXPECT_EQ(bl.styles.back().vertical_align, uint32_t(VerticalAlign::Bottom));
  EXPECT_NEAR(bl.lines[0].height, big.box_above + big.box_below, 1e-3) << "the line grows to the big run";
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
  // What 30 leaves over after ascent and descent is split evenly above and below.
  EXPECT_NEAR(m.box_above - m.ascent, m.box_below - m.descent, 1e-4) << "half leading on both sides";
  p.line_height = LineHeight{LineHeightKind::FontSizeRelative, 2};
  // The relative height is 2 * 20 = 40. Passing true rounds the ascent to a whole number, and the
  // sum must still be 40.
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
}  // namespace text_engine::line_height_test
