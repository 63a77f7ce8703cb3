// What a commit carries over for the rows of a stack as the application's window runs them: a
// row whose width just changed holds its new height back for a moment, a row shrinking under its
// stuck header is cut at once so that the header stays where it was drawn, the viewport gives
// back what the cut took, and the hold on the header ends once the row has shrunk.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/tests/element_index.h"

namespace zarn::test::runtime_row_carry_test {
namespace {

El grow_row(El r) {
  r.props.mut().growth = Box<GrowthSpec>(GrowthSpec{0, 0, 0.3f, 0});
  return r;
}

// A stack in a viewport that follows its end; its first row lays four 120 px boxes out in lines,
// so the stack's width (narrowed by a press) sets that row's height.
struct WidthState {
  bool narrow = false;
};

El width_view(WidthState& s) {
  std::vector<El> boxes;
  for (int i = 0; i < 4; ++i) boxes.push_back(fill(sized(120, 30)));
  El wrap = el_children(keyed(sized(-1, -1), "wrap"), std::move(boxes));
  wrap.style.set_flex_wrap(layout::FlexWrap::kWrap);
  El stack = keyed(column({grow_row(std::move(wrap)), grow_row(fill(keyed(sized(-1, 30), "next")))}), "stack");
  stack.props.mut().virtual_stack = std::make_shared<VirtualStackSpec>();
  layout::style_set_width(stack.style, layout::Dimension::length(s.narrow ? 130.0f : 380.0f));
  El v = sized(-1, 200);
  v.key = "feed";
  v.style.set_flex_direction(layout::FlexDirection::kColumn);
  El narrow = on(fill(at(keyed(sized(40, 40), "narrow"), 340, 240)), &ElHandlers::on_press,
                 [](Cx& cx, const Interaction&) { cx_state<WidthState>(cx).narrow = true; });
  return keyed(column({el_child(el_scroll(std::move(v), 1, 0, 2, 3), std::move(stack)), std::move(narrow)}), "root");
}

TEST(RowCarry, ARowWhoseWidthChangedHoldsItsNewHeightBackForAMoment) {
  AppWindow<WidthState> w(width_view, 400, 300);
  const PaintBuildState& p = *w.rt().painting.paint;
  const uint32_t next = index_of(w.rt(), "next");
  ASSERT_FLOAT_EQ(p.bounds[next].y, 60.0f) << "three boxes a line: two lines";
  const double pressed = w.rt().now;
  w.click(360, 260);
  EXPECT_FLOAT_EQ(w.find_key("wrap")->abs_rect[3] - w.find_key("wrap")->abs_rect[1], 120.0f)
      << "one box a line: four lines";
  std::vector<std::pair<double, float>> tops;
  for (int i = 0; i < 120; ++i) {
    tops.emplace_back(w.rt().now - pressed, p.bounds[index_of(w.rt(), "next")].y);
    if (!w.turn()) break;
  }
  for (const auto& [t, y] : tops) {
    if (t < 0.1) {
      EXPECT_FLOAT_EQ(y, 60.0f) << "at " << t << " s the row still shows its old height";
    }
  }
  EXPECT_GT(tops.back().first, 0.2) << "then it moves";
  EXPECT_FLOAT_EQ(p.bounds[index_of(w.rt(), "next")].y, 120.0f) << "and ends at its new height";
  bool between = false;
  for (const auto& [t, y] : tops) between = between || (y > 61.0f && y < 119.0f);
  EXPECT_TRUE(between) << "it grows there, it does not jump";
}

// A tall row whose header sticks to the top of the viewport while the row scrolls under it; a
// press folds the row down to a strip and keeps the header's title in place.
struct FoldState {
  bool folded = false;
};

El fold_view(FoldState& s, bool follow_end) {
  StickySetting top;
  top.edge = kStickyTop;
  El head = el_sticky(keyed(column({fill(keyed(sized(-1, 30), "title"))}), "head"), top);
  El body = fill(keyed(sized(-1, 570), "body"));
  El big = column({std::move(head), std::move(body)});
  big.key = "big";
  layout::style_set_height(big.style, layout::Dimension::length(s.folded ? 25.0f : 600.0f));
  layout::style_set_flex_shrink(big.style, 0);
  El stack = keyed(column({grow_row(std::move(big)), grow_row(fill(keyed(sized(-1, follow_end ? 100.0f : 400.0f), "after")))}), "stack");
  stack.props.mut().virtual_stack = std::make_shared<VirtualStackSpec>();
  El fold = on(fill(at(keyed(sized(40, 40), "fold"), 340, 240)), &ElHandlers::on_press,
               [](Cx& cx, const Interaction&) {
                 cx_state<FoldState>(cx).folded = true;
                 cx.effects.anchor_keys.push_back("title");  // keep the header's title where it is
               });
  El v = viewport("feed", 200, std::move(stack));
  if (follow_end) v = el_scroll(std::move(v), 1, 0, 2, 3);
  return keyed(column({std::move(v), std::move(fold)}), "root");
}

TEST(RowCarry, ARowShrinkingUnderItsStuckHeaderIsCutAtOnceAndTheViewportGivesTheCutBack) {
  AppWindow<FoldState> w([](FoldState& s) { return fold_view(s, false); }, 400, 300);
  const PaintBuildState& p = *w.rt().painting.paint;
  for (int i = 0; i < 6; ++i) w.wheel(50, 100, -1);
  w.settle();
  const uint64_t feed = w.find_key("feed")->node_id;
  const double scrolled = w.rt().build.scroll.states.at(feed).offset;
  ASSERT_GT(scrolled, 100.0) << "scrolled into the tall row";
  ASSERT_LT(scrolled, 540.0);
  const uint32_t head = index_of(w.rt(), "head");
  ASSERT_NEAR(p.bounds[head].y, 0.0f, 1e-3f) << "the header sticks to the viewport's top";
  ASSERT_GT(p.sticky[head], 100.0f);

  w.click(360, 260);
  const uint64_t big = w.find_key("big")->node_id;
  const MotionAxis& row = w.rt().build.scroll.row_heights.at(big);
  EXPECT_LE(row.position, 600.0f - float(scrolled) + 0.5f) << "cut at least by what the header was pushed";
  EXPECT_GT(row.position, 100.0f) << "and shrinks on from there";
  EXPECT_NEAR(w.rt().build.scroll.states.at(feed).offset, 0.0, 1.0) << "the viewport gives the cut back";
  ASSERT_TRUE(w.rt().build.scroll.row_key_paths.contains(big));
  EXPECT_EQ(w.rt().build.scroll.row_key_paths.at(big), w.find_key("head")->key_path);
  EXPECT_NEAR(p.bounds[index_of(w.rt(), "head")].y, 0.0f, 1.0f) << "the header stays where it was drawn";
  w.settle();
  EXPECT_FLOAT_EQ(w.rt().build.scroll.row_heights.at(big).position, 25.0f);
  EXPECT_NEAR(p.bounds[index_of(w.rt(), "after")].y, 25.0f, 0.01f) << "the row below ends under the strip";
}

// At the end of a viewport that follows it, the cut row cannot give the viewport its whole shrink;
// once what is left of it is under half a pixel, the hold on the header is let go.
TEST(RowCarry, TheHoldOnAStuckHeaderEndsWhenItsRowHasShrunkAtTheEnd) {
  AppWindow<FoldState> w([](FoldState& s) { return fold_view(s, true); }, 400, 300);
  const uint64_t feed = w.find_key("feed")->node_id;
  ASSERT_TRUE(scroll_pinned(w.rt().build.scroll.states.at(feed))) << "the viewport follows its end";
  ASSERT_GT(w.rt().painting.paint->sticky[index_of(w.rt(), "head")], 100.0f);
  w.click(360, 260);
  const MotionAxis& row = w.rt().build.scroll.row_heights.at(w.find_key("big")->node_id);
  ASSERT_TRUE(row.coupling) << "the cut row tells how much of its shrink reaches the header";
  EXPECT_FLOAT_EQ(*row.coupling, 1.0f) << "none of it: the viewport has no room";
  EXPECT_TRUE(w.rt().build.scroll.holds.anchors.empty()) << "the header's hold has ended";
}

}  // namespace
}  // namespace zarn::test::runtime_row_carry_test
