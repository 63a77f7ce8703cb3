// Grids from hostile or careless styles: track counts stay capped, placements are clamped into
// the grid, and numbers that no integer can hold are refused by the CSS reader.
#include <gtest/gtest.h>

#include "zarn-layout/src/engine/css.h"
#include "zarn-layout/src/engine/json_tree.h"

namespace zarn::layout::grid_limits_test {
namespace {

nlohmann::json lay_out(const char* tree, float width = 400.0f, float height = 300.0f) {
  StandaloneTree t;
  zarn::Result<uint32_t> root = standalone_from_json(t, nlohmann::json::parse(tree));
  EXPECT_TRUE(root.ok()) << root.error();
  compute_root_layout(standalone_layout_tree(t), *root,
                      {AvailableSpace::definite(width), AvailableSpace::definite(height)});
  return standalone_rects_json(t, *root);
}

TEST(GridLimits, CssRefusesNumbersNoIntegerHolds) {
  for (auto [name, value] : std::initializer_list<std::pair<const char*, const char*>>{
           {"grid-template-columns", "repeat(1e10, 1px)"},
           {"grid-template-columns", "repeat(nan, 1px)"},
           {"grid-template-columns", "repeat(2.5, 1px)"},
           {"grid-template-columns", "repeat(-3, 1px)"},
           {"grid-template-columns", "nanpx"},
           {"grid-template-columns", "1e39px"},
           {"grid-row", "1e9"},
           {"grid-row", "a 1e9"},
           {"grid-column", "span 1.5"},
           {"width", "infpx"},
           {"flex-grow", "nan"},
       }) {
    FullStyle s;
    EXPECT_FALSE(css_apply(s, name, value).ok()) << name << ": " << value;
    EXPECT_EQ(s, FullStyle{}) << name << ": " << value;
  }
}

TEST(GridLimits, CssClampsGridIntegersToTheLineCap) {
  FullStyle s;
  ASSERT_TRUE(css_apply(s, "grid-template-columns", "repeat(99999999999999999999, 1px)").ok());
  EXPECT_EQ(s.grid_template_columns[0].repeat.count, 10000);
  ASSERT_TRUE(css_apply(s, "grid-row", "-99999 / 99999").ok());
  EXPECT_EQ(s.grid_row.start, GridPlacement::line(-10000));
  EXPECT_EQ(s.grid_row.end, GridPlacement::line(10000));
  ASSERT_TRUE(css_apply(s, "grid-column", "span 40000").ok());
  EXPECT_EQ(s.grid_column.start, GridPlacement::span(10000));
  ASSERT_TRUE(css_apply(s, "grid-column", "-side 2").ok());
  EXPECT_EQ(s.grid_column.start.kind, GridPlacementKind::kNamedLine);
  EXPECT_EQ(s.grid_column.start.name, "-side");
  // Outside a calculation "nan" is an ident like any other: a line name.
  ASSERT_TRUE(css_apply(s, "grid-row", "nan").ok());
  EXPECT_EQ(s.grid_row.start.kind, GridPlacementKind::kNamedLine);
  EXPECT_EQ(s.grid_row.start.name, "nan");
}

// Rows of 1px with no gap: an item's height is the number of rows it spans.
TEST(GridLimits, TracksStayCappedPerAxis) {
  // Lines far outside any grid, set on the style directly as well as through CSS.
  nlohmann::json r = lay_out(R"({"style": {"display": "grid", "grid-auto-rows": "1px", "grid-auto-columns": "1px"},
    "children": [{"style": {"grid-row": "-10000 / 10000", "grid-column": "-10000 / 10000"}}]})");
  EXPECT_EQ(r["children"][0]["height"], 10000.0);
  EXPECT_EQ(r["children"][0]["width"], 10000.0);

  StandaloneTree t;
  FullStyle grid;
  grid.display = Display::kGrid;
  grid.grid_auto_rows = {TrackSize::length(1.0f)};
  uint32_t root = standalone_add(t, grid, 0xFFFFFFFFu);
  FullStyle item;
  item.grid_row = {GridPlacement::line(-32767), GridPlacement::line(32767)};
  item.grid_column = {GridPlacement::span(32767), GridPlacement::automatic()};
  uint32_t leaf = standalone_add(t, item, root);
  compute_root_layout(standalone_layout_tree(t), root, {AvailableSpace::definite(400), AvailableSpace::definite(300)});
  EXPECT_EQ(t.nodes[leaf].layout.size.height, 10000.0f);

  // auto-fill in a grid 1e8 px wide fills the cap, not a hundred million tracks.
  r = lay_out(R"j({"style": {"display": "grid", "width": "100000000px", "grid-template-columns": "repeat(auto-fill, 1px)"},
    "children": [{"style": {"grid-column": "1 / -1", "height": "1px"}}]})j");
  EXPECT_EQ(r["children"][0]["width"], 10000.0);
}

TEST(GridLimits, AutoPlacementPastTheCapOverlapsTheLastTrack) {
  nlohmann::json r = lay_out(R"({"style": {"display": "grid", "grid-template-columns": "1px", "grid-auto-rows": "1px"},
    "children": [{"style": {"grid-row": "span 9999"}}, {}, {}, {"style": {"grid-row": "span 3"}}]})");
  EXPECT_EQ(r["children"][0]["height"], 9999.0);
  EXPECT_EQ(r["children"][1]["y"], 9999.0);
  EXPECT_EQ(r["children"][2]["y"], 9999.0);
  EXPECT_EQ(r["children"][3]["y"], 9997.0);
  EXPECT_EQ(r["height"], 10000.0);
}

// Items locked to one row take the next free column, the implicit grid growing by one.
TEST(GridLimits, RowLockedItemsFillTheImplicitColumnsInOrder) {
  nlohmann::json r = lay_out(R"({"style": {"display": "grid", "grid-template-columns": "10px 10px", "grid-auto-columns": "10px"},
    "children": [{"style": {"grid-row": "1"}}, {"style": {"grid-row": "1"}}, {"style": {"grid-row": "1"}},
                 {"style": {"grid-row": "1", "grid-column": "span 2"}}]})");
  EXPECT_EQ(r["children"][0]["x"], 0.0);
  EXPECT_EQ(r["children"][1]["x"], 10.0);
  EXPECT_EQ(r["children"][2]["x"], 20.0);
  EXPECT_EQ(r["children"][3]["x"], 30.0);
  EXPECT_EQ(r["children"][3]["width"], 20.0);
}

}  // namespace
}  // namespace zarn::layout::grid_limits_test
