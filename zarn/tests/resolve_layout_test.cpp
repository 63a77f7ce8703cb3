// The layout half of a commit turn over a real node store: aspect fit, auto height, anchors.
#include <gtest/gtest.h>

#include "inter_text.h"

#include <vector>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/commit/resolve_layout.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/text_state.h"

namespace zarn::resolve_layout_test {
namespace {

using layout::Dimension;
using layout::LayoutStyle;

// A tree given in pre-order: each element's parent (-1 for the root) and style.
struct Elem {
  int parent;
  LayoutStyle style;
  const char* key = nullptr;
};

struct Fixture {
  layout::LayoutStore store = layout::layout_store_with_capacity(0);
  std::vector<ElementRecord> records;
  RuntimeBuildState rt;
  IdIndex by_id;

  // Syncs children before their parents, as the build does.
  uint32_t sync(const std::vector<Elem>& elems, uint32_t i) {
    size_t start = store.child_stack.size();
    for (uint32_t c = i + 1; c < elems.size(); ++c)
      if (elems[c].parent == int(i)) store.child_stack.push_back(sync(elems, c));
    layout::SyncResult r = layout::layout_store_sync_node(store, i + 1, i, elems[i].style, false,
                                                          0, false, start, false);
    records[i].layout_node = r.node;
    return r.node;
  }

  explicit Fixture(const std::vector<Elem>& elems) {
    records.resize(elems.size());
    for (size_t i = 0; i < elems.size(); ++i) {
      records[i].key_path = "e" + std::to_string(i);
      if (elems[i].parent >= 0) records[i].parent = uint64_t(elems[i].parent);
      if (elems[i].key) records[i].set_key(elems[i].key);
    }
    layout::layout_store_begin_pass(store);
    sync(elems, 0);
    layout::layout_store_end_pass(store);
  }

  const layout::LayoutResult& box(uint32_t i) { return store.nodes[records[i].layout_node].result; }
};

LayoutStyle sized(float w, float h) {
  LayoutStyle s;
  layout::style_set_width(s, Dimension::length(w));
  layout::style_set_height(s, Dimension::length(h));
  layout::style_set_flex_shrink(s, 0);
  return s;
}

LayoutStyle column() {
  LayoutStyle s;
  s.set_flex_direction(layout::FlexDirection::kColumn);
  return s;
}

TEST(ResolveLayout, AspectFitSizesTheNodeAndRelaysItsAncestors) {
  struct Case {
    float w, h, ratio, fit_w, fit_h;
  };
  for (Case c : {Case{300, 100, 2, 200, 100}, Case{100, 300, 2, 100, 50}}) {
    // root > panel (content height) > image; a sibling follows the panel.
    Fixture f({{-1, column()}, {0, column()}, {1, sized(c.w, c.h)}, {0, sized(10, 10)}});
    layout_root_style(f.store, f.records[0].layout_node, column(), 400, 400, false);
    std::vector<std::optional<AspectFitBlock>> fit(3);
    fit[2] = AspectFitBlock{c.ratio, LayoutStyle{}};
    LayoutTurnInputs in;
    in.viewport_w = 400;
    in.viewport_h = 400;
    in.aspect_fit = fit;
    double ms = 0;
    in.layout_ms = &ms;
    LayoutTurnReport rep = resolve_layout(f.rt, f.store, f.by_id, f.records, in);
    EXPECT_EQ(rep.engine_runs, 2u);
    EXPECT_EQ(rep.aspect_fitted, 1u);
    EXPECT_FLOAT_EQ(f.records[2].rect[2], c.fit_w);
    EXPECT_FLOAT_EQ(f.records[2].rect[3], c.fit_h);
    EXPECT_FLOAT_EQ(f.box(1).height, c.fit_h) << "the panel is laid out again";
    EXPECT_FLOAT_EQ(f.records[3].abs_rect[1], c.fit_h) << "and so is what follows it";
    EXPECT_GE(ms, 0.0);
  }
}

TEST(ResolveLayout, PlainFrameComputesOnceAndAutoHeightFollowsContent) {
  LayoutStyle root = column();
  layout::style_set_gap(root, 0, 8);
  for (bool auto_height : {false, true}) {
    Fixture f({{-1, root}, {0, sized(50, 20)}, {0, sized(50, 20)}});
    layout_root_style(f.store, f.records[0].layout_node, root, 800, 600, auto_height);
    LayoutTurnInputs in;
    in.viewport_w = 800;
    in.viewport_h = 600;
    in.auto_height = auto_height;
    LayoutTurnReport rep = resolve_layout(f.rt, f.store, f.by_id, f.records, in);
    EXPECT_EQ(rep.engine_runs, 1u);
    EXPECT_FLOAT_EQ(f.records[0].rect[2], 800);
    EXPECT_FLOAT_EQ(f.records[0].rect[3], auto_height ? 48 : 600);
    EXPECT_FLOAT_EQ(f.records[2].abs_rect[1], 28);
  }
}

// The root keeps its node clean and its cached layout while the viewport sizing restates the
// style the node has; a new size marks it and the next layout follows.
TEST(ResolveLayout, TheSameRootSizingKeepsTheRootCachedAndANewOneLaysItOutAgain) {
  LayoutStyle root = column();
  Fixture f({{-1, root}, {0, sized(50, 20)}, {0, sized(50, 20)}});
  const uint32_t node = f.records[0].layout_node;
  struct Step {
    float w, h;
    bool dirty;
  };
  for (Step s : {Step{400, 300, true}, Step{400, 300, false}, Step{500, 300, true}, Step{500, 300, false},
                 Step{500, 200, true}}) {
    layout::LayoutStyle current = layout::clone_layout_style(f.store.nodes[node].style);
    layout_root_style(f.store, node, current, s.w, s.h, false);
    EXPECT_EQ(f.store.nodes[node].dirty(), s.dirty) << s.w << "x" << s.h;
    EXPECT_EQ(!f.store.dirty_list.empty(), s.dirty);
    LayoutTurnInputs in;
    in.viewport_w = s.w;
    in.viewport_h = s.h;
    resolve_layout(f.rt, f.store, f.by_id, f.records, in);
    EXPECT_NE(f.store.nodes[node].cache.word & layout::kCacheFinalValid, 0u);
    EXPECT_FLOAT_EQ(f.records[0].rect[2], s.w);
    EXPECT_FLOAT_EQ(f.records[0].rect[3], s.h);
    EXPECT_FLOAT_EQ(f.records[2].abs_rect[1], 20);
  }
}

TEST(ResolveLayout, AnchoredMenuIsPlacedBelowItsAnchorAndConstrained) {
  // A 500 px menu below a 30 px button in a 400 x 300 viewport has 258 px of room below.
  Fixture f({{-1, column()}, {0, sized(100, 30), "btn"}, {0, sized(120, 500)}});
  layout_root_style(f.store, f.records[0].layout_node, column(), 400, 300, false);
  std::vector<std::optional<AnchorSpec>> specs(3);
  AnchorSpec spec;
  spec.anchor_key = "btn";
  spec.gap = 4;
  spec.constrain = 1;
  spec.side = AnchorSide::kBelow;
  specs[2] = spec;
  LayoutTurnInputs in;
  in.viewport_w = 400;
  in.viewport_h = 300;
  in.anchor_specs = specs;
  LayoutTurnReport rep = resolve_layout(f.rt, f.store, f.by_id, f.records, in);
  EXPECT_EQ(rep.constrained, 1u);
  EXPECT_EQ(rep.engine_runs, 2u);
  EXPECT_FLOAT_EQ(f.records[2].abs_rect[0], 8) << "start-aligned, kept off the left edge";
  EXPECT_FLOAT_EQ(f.records[2].abs_rect[1], 34);
  EXPECT_FLOAT_EQ(f.records[2].rect[3], 257);  // floor(258 - 0.5)
  EXPECT_FLOAT_EQ(f.records[2].abs_rect[3], 291);

  // Without constrain the menu keeps its size; an unknown anchor leaves it in the flow.
  Fixture g({{-1, column()}, {0, sized(100, 30), "btn"}, {0, sized(120, 50)}});
  layout_root_style(g.store, g.records[0].layout_node, column(), 400, 300, false);
  specs[2]->anchor_key = "nothing";
  rep = resolve_layout(g.rt, g.store, g.by_id, g.records, in);
  EXPECT_EQ(rep.constrained, 0u);
  EXPECT_EQ(rep.engine_runs, 1u);
  EXPECT_FLOAT_EQ(g.records[2].abs_rect[1], 30);
}

TEST(ResolveLayout, AnchorIsTheFirstElementBeforeWithTheKey) {
  // Two buttons share a key: the menu sits below the first. A menu whose key comes only after
  // it stays where the flow puts it.
  Fixture f({{-1, column()},
             {0, sized(100, 30), "btn"},
             {0, sized(100, 30), "btn"},
             {0, sized(50, 10)},
             {0, sized(50, 10)},
             {0, sized(50, 10), "late"}});
  layout_root_style(f.store, f.records[0].layout_node, column(), 400, 300, false);
  std::vector<std::optional<AnchorSpec>> specs(6);
  AnchorSpec below;
  below.anchor_key = "btn";
  below.gap = 4;
  below.side = AnchorSide::kBelow;
  specs[3] = below;
  below.anchor_key = "late";
  specs[4] = below;
  LayoutTurnInputs in;
  in.viewport_w = 400;
  in.viewport_h = 300;
  in.anchor_specs = specs;
  resolve_layout(f.rt, f.store, f.by_id, f.records, in);
  EXPECT_FLOAT_EQ(f.records[3].abs_rect[1], 34) << "below the first button, not the second at 30";
  EXPECT_FLOAT_EQ(f.records[4].abs_rect[1], f.box(4).y) << "its anchor comes after it";
}

TEST(ResolveLayout, ConstraintUsesTheInheritedAncestorScale) {
  // A 150 px menu fits the 258 px below the button at scale 1; under an ancestor scaled by 2
  // about the origin the button reaches y = 60, the gap doubles and the menu needs 300 px.
  for (float scale : {1.0f, 2.0f}) {
    Fixture f({{-1, column()}, {0, sized(100, 30), "btn"}, {0, sized(120, 150)}});
    layout_root_style(f.store, f.records[0].layout_node, column(), 400, 300, false);
    std::vector<std::optional<AnchorSpec>> specs(3);
    AnchorSpec spec;
    spec.anchor_key = "btn";
    spec.gap = 4;
    spec.constrain = 1;
    specs[2] = spec;
    LayoutTurnInputs in;
    in.viewport_w = 400;
    in.viewport_h = 300;
    in.anchor_specs = specs;
    f.records[0].set_scale(scale);  // the anchor's ancestor
    f.records[2].semantics.mut().anchor = spec;
    in.ancestor_transform = [scale](std::span<const ElementRecord>, uint32_t, AnchorRect r) {
      return AnchorRect{r.left * scale, r.top * scale, r.right * scale, r.bottom * scale};
    };
    LayoutTurnReport rep = resolve_layout(f.rt, f.store, f.by_id, f.records, in);
    if (scale == 1.0f) {
      EXPECT_EQ(rep.constrained, 0u);
      EXPECT_FLOAT_EQ(f.records[2].rect[3], 150);
    } else {
      EXPECT_EQ(rep.constrained, 1u);
      // room after = 300 - 8 - (60 + 8) = 224; floor(223.5) / 2
      EXPECT_FLOAT_EQ(f.records[2].rect[3], 111.5f);
    }
  }
}

using test::inter;

TEST(ResolveLayout, TextIsLaidOutAgainAtTheFinalContentWidth) {
  // Two truncating texts: one in a padded box, one that an anchor constraint narrows. Each is
  // shortened only when its final content width is too small for it.
  LayoutStyle padded = sized(80, 20);
  layout::style_set_padding_left(padded, 30);
  layout::style_set_padding_right(padded, 20);
  LayoutStyle row;
  Fixture f({{-1, row}, {0, sized(300, 30), "btn"}, {0, padded}, {0, sized(50, 20)},
             {0, sized(200, 20)}});
  f.rt.text = &inter();
  layout_root_style(f.store, f.records[0].layout_node, row, 400, 300, false);
  auto text = [](const char* s) {
    Cow<TextContent> t;
    t.mut().text = s;
    t.mut().single_line_truncate = 1;
    return t;
  };
  // Device widths at scale 1.5: the padded text fits 80 but not 30; the menu's fits 200, not 91.
  const char* padded_text = "wider text";
  const char* menu_text = "a menu entry long enough";
  auto width = [](const char* s) {
    TextLayoutRequest q;
    q.text = s;
    q.scale = 1.5f;
    return build_text_layout(inter(), q)->width;
  };
  ASSERT_GT(width(padded_text), 30 * 1.5f);
  ASSERT_LT(width(padded_text), 80 * 1.5f);
  ASSERT_GT(width(menu_text), 91 * 1.5f);
  ASSERT_LT(width(menu_text), 200 * 1.5f);
  f.records[2].text = text(padded_text);
  f.records[4].text = text(menu_text);
  std::vector<std::optional<AnchorSpec>> specs(5);
  AnchorSpec spec;
  spec.anchor_key = "btn";
  spec.constrain = 1;
  spec.side = AnchorSide::kRight;
  specs[4] = spec;
  LayoutTurnInputs in;
  in.viewport_w = 400;
  in.viewport_h = 300;
  in.scale_factor = 1.5f;
  in.anchor_specs = specs;
  LayoutTurnReport rep = resolve_layout(f.rt, f.store, f.by_id, f.records, in);
  EXPECT_EQ(rep.constrained, 1u);
  EXPECT_TRUE(f.records[2].truncation()) << "laid out at 80 - 30 - 20 = 30";
  EXPECT_TRUE(f.records[4].truncation()) << "laid out at the 91 px the anchor leaves";
  EXPECT_TRUE(f.records[2].text_layout && f.records[4].text_layout);
  EXPECT_FALSE(f.records[3].text_layout) << "only records with text";
}

}  // namespace
}  // namespace zarn::resolve_layout_test
