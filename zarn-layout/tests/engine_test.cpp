// Engine behaviour the browser fixtures cannot show: bad values, run modes, cache reuse.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "zarn-layout/src/engine/css.h"
#include "zarn-layout/src/engine/json_tree.h"

namespace zarn::layout::engine_test {
namespace {

// Lays out small trees and checks exact sizes, then tests the CSS and JSON readers by themselves.
// A layout test adds nodes to its own StandaloneTree, wraps that in a LayoutTree, runs the engine
// and reads the results back from the nodes, so no state passes from one test to the next. Where
// caches matter, the same tree is laid out twice with a change in between. Most of the layouts use
// this 400 by 300 viewport.
const Size<AvailableSpace> kView{AvailableSpace::definite(400), AvailableSpace::definite(300)};

// Applies the properties in the order given, on top of a relative position, so a later entry can
// override an earlier one. A property that is refused is reported as a test failure, but the loop
// goes on and the style is still returned.
FullStyle css(std::initializer_list<std::pair<const char*, const char*>> props) {
  FullStyle s;
  s.position = Position::kRelative;
  for (auto [k, v] : props) EXPECT_TRUE(css_apply(s, k, v).ok()) << k << ": " << v;
  return s;
}

TEST(Engine, NanValuesCountAsZero) {
  StandaloneTree t;
  FullStyle root = css({{"width", "200px"}, {"height", "100px"}});
  // Had this padding not counted as 0, the x of c1 and the 200px left for it would both be off.
  root.padding.left = LengthPercentage::length(NAN);
  uint32_t r = standalone_add(t, root);
  FullStyle a;
  a.size.width = Dimension::length(NAN);
  // With a grow factor of 0 the first child takes no share of the free space, so the second one,
  // with factor 1, gets the whole 200px.
  a.flex_grow = NAN;
  a.margin.top = LengthPercentageAuto::length(NAN);
  uint32_t c0 = standalone_add(t, a, r);
  FullStyle b = css({{"flex-grow", "1"}});
  b.flex_shrink = NAN;
  uint32_t c1 = standalone_add(t, b, r);
  compute_root_layout(standalone_layout_tree(t), r, kView);
  EXPECT_EQ(t.nodes[c0].layout.size.width, 0.0f);
  EXPECT_EQ(t.nodes[c0].layout.location.y, 0.0f);
  EXPECT_EQ(t.nodes[c1].layout.location.x, 0.0f);
  EXPECT_EQ(t.nodes[c1].layout.size.width, 200.0f);
  // The second child sets no height, so 100 is the root's height reached by stretching.
  EXPECT_EQ(t.nodes[c1].layout.size.height, 100.0f);
}

// The root's 50% has to resolve against a width of 0 rather than NaN, and its automatic height has
// no content to hold it open.
TEST(Engine, NanViewportLaysOutAsEmpty) {
  StandaloneTree t;
  uint32_t r = standalone_add(t, css({{"width", "50%"}}));
  standalone_add(t, css({{"flex-grow", "1"}}), r);
  compute_root_layout(standalone_layout_tree(t), r,
                      {AvailableSpace::definite(NAN), AvailableSpace::definite(NAN)});
  EXPECT_EQ(t.nodes[r].layout.size.width, 0.0f);
  EXPECT_EQ(t.nodes[r].layout.size.height, 0.0f);
}

TEST(Engine, HiddenRunsAndDisplayNoneGiveZeroLayouts) {
  StandaloneTree t;
  uint32_t r = standalone_add(t, css({{"width", "100px"}, {"height", "100px"}}));
  uint32_t none = standalone_add(t, css({{"display", "none"}, {"width", "50px"}}), r);
  // This node is not hidden by its own style, only by its parent's, so its zero size shows that
  // the engine clears the whole subtree under a display of none.
  uint32_t inner = standalone_add(t, css({{"width", "20px"}, {"height", "20px"}}), none);
  t.nodes[inner].layout.size = {9, 9};  // a stale layout from an earlier frame
  LayoutTree lt = standalone_layout_tree(t);
  compute_root_layout(lt, r, kView);
  EXPECT_EQ(t.nodes[none].layout.size.width, 0.0f);
  EXPECT_EQ(t.nodes[inner].layout.size.width, 0.0f);
  // The root has a width of 100px from its style and from the run before, so a zero here can only
  // come from the hidden run writing over it.
  LayoutInput hidden;
  hidden.run_mode = RunMode::kHiddenLayout;
  LayoutOutput out = compute_node_layout(lt, r, hidden);
  EXPECT_EQ(out.size.width, 0.0f);
  EXPECT_EQ(t.nodes[r].layout.size.width, 0.0f);
}

// The size comes from the child plus 5px of padding on each side: 30 + 10 = 40 wide and 10 + 10 =
// 20 high. The child's stored width must stay at its initial 0 even though it had to be measured
// as 30.
TEST(Engine, ComputeSizeDoesNotWriteLayouts) {
  StandaloneTree t;
  uint32_t r = standalone_add(t, css({{"padding", "5px"}}));
  uint32_t c = standalone_add(t, css({{"width", "30px"}, {"height", "10px"}}), r);
  LayoutInput in;
  in.run_mode = RunMode::kComputeSize;
  in.available_space = {AvailableSpace::max_content(), AvailableSpace::max_content()};
  LayoutOutput out = compute_node_layout(standalone_layout_tree(t), r, in);
  EXPECT_EQ(out.size.width, 40.0f);
  EXPECT_EQ(out.size.height, 20.0f);
  EXPECT_EQ(t.nodes[c].layout.size.width, 0.0f);
}

// A measurement of a child sized in percent of its parent's height must not be reused once that
// height changed, even when only the parent was invalidated.
TEST(Engine, CachedMeasurementIsNotReusedAfterTheParentHeightChanged) {
  StandaloneTree t;
  uint32_t r = standalone_add(t, css({{"width", "300px"}, {"height", "200px"},
                                      {"align-items", "flex-start"}}));
  // Half of the root's height: 100 of 200 in the first layout, 130 of 260 in the second.
  uint32_t a = standalone_add(t, css({{"height", "50%"}, {"flex-direction", "column"}}), r);
  standalone_add(t, css({{"width", "40px"}, {"height", "10px"}}), a);
  LayoutTree lt = standalone_layout_tree(t);
  compute_root_layout(lt, r, kView);
  EXPECT_EQ(t.nodes[a].layout.size.height, 100.0f);
  // Writing to the style directly tells no cache about the change, so the root's cache has to be
  // cleared by hand. The child keeps its own entries, and a wrong reuse of them would give 100
  // again instead of 130.
  t.nodes[r].style.size.height = Dimension::length(260);
  t.nodes[r].clear_cache();  // only the root is invalidated
  compute_root_layout(lt, r, kView);
  EXPECT_EQ(t.nodes[a].layout.size.height, 130.0f);
}

// A relayout after one leaf changed gives the same rectangles as a layout from scratch.
TEST(Engine, RelayoutAfterALeafChangeMatchesAFreshLayout) {
  // The document mixes a wrapping row and a grid inside a column that shares out its height, so a
  // change in one text can move boxes in the other branch as well.
  nlohmann::json doc = nlohmann::json::parse(R"({"style": {"width": "300px", "height": "200px",
    "flex-direction": "column", "gap": "4px"}, "children": [
    {"style": {"gap": "3px", "flex-wrap": "wrap"}, "children": [
      {"text": [[40, 10], [60, 10], [30, 10]]}, {"style": {"flex-grow": "1", "min-width": "20px"}},
      {"style": {"width": "120px", "height": "15px"}}]},
    {"style": {"display": "grid", "grid-template-columns": "auto 1fr", "flex-grow": "1"},
     "children": [{"text": [[25, 12], [25, 12]]}, {"style": {"height": "30%"}}]}]})");
  StandaloneTree t;
  uint32_t r = *standalone_from_json(t, doc);
  LayoutTree lt = standalone_layout_tree(t);
  compute_root_layout(lt, r, kView);
  // The index counts on nodes being numbered depth first, a parent before its children: root 0,
  // wrapping row 1, its first child 2.
  uint32_t leaf = 2;  // the first text
  t.nodes[leaf].words.push_back({90, 14});
  // The words were changed behind the engine's back, so without this mark the second layout could
  // answer from measurements of the old text.
  standalone_mark_dirty(t, leaf);
  compute_root_layout(lt, r, kView);
  nlohmann::json relaid = standalone_rects_json(t, r);

  StandaloneTree fresh;
  uint32_t fr = *standalone_from_json(fresh, doc);
  // The same word goes in before the first layout of this tree, so none of its results can come
  // from the shorter text.
  fresh.nodes[leaf].words.push_back({90, 14});
  compute_root_layout(standalone_layout_tree(fresh), fr, kView);
  EXPECT_EQ(relaid, standalone_rects_json(fresh, fr));
}

TEST(Css, BadInputIsAnErrorAndLeavesTheStyle) {
  // One style goes through all three refused calls, so the comparison with a default style below
  // shows that none of them left a partial change.
  FullStyle s;
  EXPECT_EQ(css_apply(s, "width", "12qq").error(), "bad value for CSS property width: 12qq");
  EXPECT_EQ(css_apply(s, "colour", "red").error(), "unknown CSS property: colour");
  // The syntax is fine here, but a repeat count has to be at least 1.
  EXPECT_FALSE(css_apply(s, "grid-template-columns", "repeat(0, 1fr)").ok());
  EXPECT_EQ(s, FullStyle{});
  ASSERT_TRUE(css_apply(s, "grid-template-columns", "100px repeat(2, minmax(10px, 1fr)) auto").ok());
  // A repeat stays one entry with its own track list instead of being expanded, so the list holds
  // 100px, the repeat and auto.
  ASSERT_EQ(s.grid_template_columns.size(), 3u);
  EXPECT_TRUE(s.grid_template_columns[1].is_repeat);
  EXPECT_EQ(s.grid_template_columns[1].repeat.tracks[0].max.kind, MaxTrackKind::kFraction);
  ASSERT_TRUE(css_apply(s, "flex", "2 3 10%").ok());
  EXPECT_EQ(s.flex_grow, 2.0f);
  EXPECT_EQ(s.flex_shrink, 3.0f);
  // Percentages are stored as fractions, so 10% becomes 0.1.
  EXPECT_EQ(s.flex_basis, Dimension::percent(0.1f));
}

TEST(JsonTree, DocumentViewports) {
  const Size<float> fallback{800, 600};
  // Gives nullopt when the document is refused, so an error cannot be mistaken for the fallback
  // size.
  auto viewport = [&](const char* text) -> std::optional<Size<float>> {
    zarn::Result<LayoutDocument> d = layout_document_from_json(nlohmann::json::parse(text), fallback);
    if (!d) return std::nullopt;
    return d->viewport;
  };
  EXPECT_EQ(viewport(R"({"viewport": [320, 200.5], "tree": {}})"), (Size<float>{320, 200.5f}));
  EXPECT_EQ(viewport(R"({"tree": {}})"), fallback);
  EXPECT_EQ(viewport(R"({"style": {}})"), fallback) << "a bare node";
  // A viewport that is present but wrong is an error and is not replaced by the fallback, null
  // included. The cases cover a wrong element type, too few and too many numbers, a plain number
  // and a negative size.
  for (const char* bad : {R"({"viewport": ["320", 200], "tree": {}})", R"({"viewport": [320], "tree": {}})",
                          R"({"viewport": 320, "tree": {}})", R"({"viewport": [320, -1], "tree": {}})",
                          R"({"viewport": [1, 2, 3], "tree": {}})", R"({"viewport": null, "tree": {}})"}) {
    zarn::Result<LayoutDocument> d = layout_document_from_json(nlohmann::json::parse(bad), fallback);
    ASSERT_FALSE(d) << bad;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(d.error().rfind("\"viewport\" wants [width, height]", 0), 0u) << d.error();
  }
  zarn::Result<LayoutDocument> d =
      layout_document_from_json(nlohmann::json::parse(R"({"tree": {"style": {"width": "5px"}}})"), fallback);
  ASSERT_TRUE(d);
  // The tree handed on is the inner node without its wrapper.
  EXPECT_EQ(d->tree, nlohmann::json::parse(R"({"style": {"width": "5px"}})"));
}

TEST(JsonTree, RejectsMalformedTrees) {
  // All the cases read into this one tree. Only the result of each read is checked, so what a
  // refused read may leave in the tree plays no part.
  StandaloneTree t;
  EXPECT_FALSE(standalone_from_json(t, nlohmann::json::parse(R"({"style": 3})")).ok());
  EXPECT_FALSE(standalone_from_json(t, nlohmann::json::parse(R"({"content": [1]})")).ok());
  EXPECT_FALSE(standalone_from_json(
      t, nlohmann::json::parse(R"({"content": [1, 2], "children": [{}]})")).ok());
  EXPECT_FALSE(standalone_from_json(t, nlohmann::json::parse(R"({"style": {"width": "x"}})")).ok());
}

}  // namespace
}  // namespace zarn::layout::engine_test
