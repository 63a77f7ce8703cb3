// The measure pass: available heights down the tree and the renaming of repeated row keys.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "build_fixture.h"
#include "zarn/src/runtime/commit/measure.h"

namespace zarn::build_measure_test {
namespace {

using layout::Dimension;

El fixed(float h, float shrink) {
  El e = test::sized(-1, h);
  layout::style_set_flex_shrink(e.style, shrink);
  return e;
}

TEST(MeasurePass, ColumnChildrenShareTheRoomLeftByFixedHeights) {
  // A nowrap column, 300 high, row gap 8: children of fixed contributions 100, 50 and 0.
  El col;
  col.style.set_flex_direction(layout::FlexDirection::kColumn);
  layout::style_set_gap(col.style, 0, 8);
  std::vector<El> kids = {fixed(100, 0), fixed(50, 0), fixed(-1, 1)};
  HeightBudget b = children_height_budget(col.style, false, kids, 300);
  EXPECT_EQ(b.inner, 284.0f);
  EXPECT_EQ(b.fixed_sum, 150.0f);
  EXPECT_EQ(child_available_height(b, kids[0]), 234.0f);
  EXPECT_EQ(child_available_height(b, kids[2]), 134.0f);

  // A row hands every child its inner height; a scroll viewport an unbounded one.
  El row;
  HeightBudget r = children_height_budget(row.style, false, kids, 300);
  EXPECT_EQ(child_available_height(r, kids[0]), 300.0f);
  HeightBudget v = children_height_budget(col.style, true, kids, 300);
  EXPECT_EQ(child_available_height(v, kids[0]), std::numeric_limits<float>::infinity());

  // Percentage padding counts 0 here; height, min and max clamp the incoming height.
  El padded;
  layout::style_set_padding(padded.style, layout::LengthPercentage::percent(0.1f));
  EXPECT_EQ(children_height_budget(padded.style, false, kids, 300).inner, 300.0f);
  El clamp;
  layout::style_set_max_height(clamp.style, Dimension::length(120));
  layout::style_set_min_height(clamp.style, Dimension::length(40));
  EXPECT_EQ(resolve_available_height(clamp.style, 500), 120.0f);
  EXPECT_EQ(resolve_available_height(clamp.style, 10), 40.0f);
  EXPECT_EQ(resolve_available_height(test::sized(-1, 70).style, 500), 70.0f);
}

TEST(MeasurePass, RepeatedRowKeysGetFreshSuffixes) {
  struct Case {
    std::vector<std::string> in, out;
  };
  const Case cases[] = {
      {{"a", "a", "a"}, {"a", "a#dup1", "a#dup2"}},
      {{"a", "a", "a", "a#dup1"}, {"a", "a#dup2", "a#dup3", "a#dup1"}},
      {{"x", "y"}, {"x", "y"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> keys = c.in;
    dedupe_row_keys(keys);
    EXPECT_EQ(keys, c.out);
  }
}

TEST(MeasurePassDeath, VirtualStackPaddingMustBeInPoints) {
  test::Harness h([] {
    El list = test::virtual_stack("list", 3, 20, [](uint64_t) { return El{}; });
    layout::style_set_padding(list.style, layout::LengthPercentage::percent(0.1f));
    return test::viewport("scroll", 100, std::move(list));
  });
  EXPECT_DEATH(h.commit(), "virtual stack padding must be in points");
}

TEST(MeasurePass, ElementsWithoutTheMeasureFlagAreNotVisited) {
  // A virtual stack below an element whose flag is clear stays as the view built it.
  test::Harness h([] {
    El list = test::virtual_stack("list", 1000, 20, [](uint64_t) { return test::sized(-1, 20); });
    El v = test::viewport("scroll", 100, std::move(list));
    El holder;
    holder.children.push_back(std::move(v));  // no child builder: the flag is not passed up
    return holder;
  });
  h.commit();
  EXPECT_TRUE(h.rt.lists.empty());
}

}  // namespace
}  // namespace zarn::build_measure_test
