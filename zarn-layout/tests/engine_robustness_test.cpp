// Random trees of random styles: the engine never fails and every rectangle is finite.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "zarn-layout/src/engine/standalone.h"

namespace zarn::layout::engine_robustness_test {
namespace {

// Builds random trees and lays each one out once, checking the rectangles of all nodes afterwards.
// Styles come from random_style, which takes its sizes from random_dim, and both draw from the
// single generator the test owns. Adding, removing or reordering a draw therefore changes every
// tree after it. Odd values are mixed in on purpose: NaN, negative lengths and percentages above
// one.
Dimension random_dim(std::mt19937& g, bool content_keywords) {
  // The remainder 3 has no case of its own and gives automatic. Without the keywords the range
  // stops at 3, so cases 4 to 6 cannot come up.
  switch (g() % (content_keywords ? 7 : 4)) {
    // The cast comes before the subtraction because the draw is unsigned: a draw of 5 gives -15,
    // not a huge number.
    case 0: return Dimension::length(float(g() % 200) - 20.0f);
    case 1: return Dimension::percent(float(g() % 150) / 100.0f);
    case 2: return Dimension::length(NAN);
    case 4: return Dimension::min_content();
    case 5: return Dimension::max_content();
    case 6: return Dimension::fit_content();
    default: return Dimension::automatic();
  }
}

FullStyle random_style(std::mt19937& g) {
  FullStyle s;
  s.display = Display(g() % 5);
  s.position = Position(g() % 3);
  s.flex_direction = FlexDirection(g() % 4);
  s.flex_wrap = FlexWrap(g() % 3);
  s.box_sizing = BoxSizing(g() % 2);
  s.size = {random_dim(g, true), random_dim(g, true)};
  // Minimum and maximum are drawn independently, so a minimum above its maximum does occur.
  s.min_size = {random_dim(g, false), random_dim(g, false)};
  s.max_size = {random_dim(g, false), random_dim(g, false)};
  s.flex_basis = random_dim(g, false);
  s.flex_grow = float(g() % 3);
  s.flex_shrink = g() % 5 == 0 ? NAN : float(g() % 3);
  s.align_items.keyword = ItemAlign(g() % 10);
  s.justify_content.keyword = ContentAlign(g() % 10);
  s.align_content.keyword = ContentAlign(g() % 10);
  // The ratios are 0, 0.5, 1 and 1.5, so a zero ratio is covered too.
  if (g() % 4 == 0) s.aspect_ratio = float(g() % 4) * 0.5f;
  if (g() % 3 == 0) s.margin.left = LengthPercentageAuto::automatic();
  s.margin.top = LengthPercentageAuto::length(float(g() % 20) - 5.0f);
  s.padding.left = LengthPercentage::percent(float(g() % 30) / 100.0f);
  s.gap = {LengthPercentage::length(float(g() % 8)), LengthPercentage::percent(0.05f)};
  s.inset.left = LengthPercentageAuto::length(float(g() % 30));
  s.overflow_x = Overflow(g() % 4);
  if (s.display == Display::kGrid) {
    s.grid_template_columns = {TrackListEntry::single(TrackSize::fr(1.0f)),
                               TrackListEntry::repeated(RepeatKind(g() % 3), 2,
                                                        {TrackSize::automatic()})};
    s.grid_auto_flow = GridAutoFlow(g() % 4);
    if (g() % 2) s.grid_column.start = GridPlacement::span(int16_t(1 + g() % 3));
    // Lines run from -3 to 3, including 0, which is not a valid line number in CSS.
    if (g() % 2) s.grid_row.start = GridPlacement::line(int16_t(int(g() % 7) - 3));
  }
  return s;
}

TEST(EngineRobustness, RandomTreesLayOutToFiniteRectangles) {
  // The seed is fixed and mt19937's sequence is set by the standard, so the round in a failure
  // message can be reached again.
  std::mt19937 g(20261215);
  for (int round = 0; round < 2000; ++round) {
    StandaloneTree t;
    uint32_t root = standalone_add(t, random_style(g));
    int count = 1 + int(g() % 30);
    for (int i = 0; i < count; ++i) {
      uint32_t parent = uint32_t(g() % t.nodes.size());
      // Measured nodes must stay leaves, so their would-be children go to the root, which is
      // itself never measured.
      if (t.nodes[parent].measured) parent = root;
      uint32_t n = standalone_add(t, random_style(g), parent);
      if (g() % 4 == 0 && t.nodes[n].children.empty()) {
        t.nodes[n].measured = true;
        t.nodes[n].words = {{float(g() % 50), 10.0f}, {float(g() % 50), 12.0f}};
      }
    }
    Size<AvailableSpace> view{AvailableSpace::definite(float(g() % 500)),
                              g() % 3 ? AvailableSpace::definite(300) : AvailableSpace::max_content()};
    compute_root_layout(standalone_layout_tree(t), root, view);
    for (const StandaloneNode& n : t.nodes) {
      const NodeLayout& l = n.layout;
      for (float v : {l.location.x, l.location.y, l.size.width, l.size.height}) {
        ASSERT_TRUE(std::isfinite(v)) << "round " << round;
      }
      ASSERT_GE(l.size.width, 0.0f) << "round " << round;
      ASSERT_GE(l.size.height, 0.0f) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace zarn::layout::engine_robustness_test
