/*
 * These tests run the layout engine over store nodes and check both the resulting boxes and how
 * much work the caches saved. A pass syncs the elements into the store, children first; a layout
 * then reads the nodes through layout_store_tree and writes each node's result back. Where marks
 * matter, the order is pass, layout_store_invalidate_marked_paths, compute,
 * layout_store_clear_marks. Work is observed in two ways: the measure callbacks note their calls,
 * and recording_tree notes each node that puts a result in its cache.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "zarn-layout/src/engine/compute.h"
#include "zarn-layout/src/engine/standalone.h"
#include "zarn-layout/src/store_tree.h"
#include "zarn-layout/src/style/convert.h"

namespace zarn::layout::store_tree_test {
namespace {

TEST(LayoutStoreTree, EngineLaysOutStoreNodesAndReusesMeasurements) {
  LayoutStore s = layout_store_with_capacity(0);
  int measured = 0;
  auto pass = [&]() -> uint32_t {
    layout_store_begin_pass(s);
    LayoutStyle leaf;
    style_set_height(leaf, Dimension::length(20));
    for (uint64_t id = 2; id <= 3; ++id) {
      // Only id 3 is measured; id 2 gets its height of 20 from the style alone. The measure
      // callback can therefore expect key 77 each time it is called.
      SyncResult r = layout_store_sync_node(s, id, uint32_t(id - 1), leaf, id == 3, 77, false, s.child_stack.size(), false);
      s.child_stack.push_back(r.node);
    }
    LayoutStyle root;
    root.set_flex_direction(FlexDirection::kColumn);
    style_set_width(root, Dimension::length(100));
    style_set_gap(root, 0, 8);
    SyncResult r = layout_store_sync_node(s, 1, 0, root, false, 0, false, 0, false);
    layout_store_end_pass(s);
    LayoutStoreEngine e;
    e.store = &s;
    e.measure = [&](uint32_t, uint64_t key, Size<OptF>, Size<AvailableSpace>) {
      ++measured;
      EXPECT_EQ(key, 77u);
      return Size<float>{30, 20};
    };
    compute_root_layout(layout_store_tree(e), r.node, {AvailableSpace::definite(800), AvailableSpace::definite(600)});
    return r.node;
  };
  uint32_t root = pass();
  std::span<const uint32_t> kids = layout_node_children(s, root);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(layout_store_node(s, root).result.width, 100);
  // The first child is 20 high and the gap is 8, so the second starts at 28. Adding its own 20
  // gives the root's height of 48.
  EXPECT_EQ(layout_store_node(s, kids[1]).result.y, 28);
  EXPECT_EQ(layout_store_node(s, root).result.height, 48);
  // The count of the first layout is kept and not fixed to a number, since the engine may measure
  // one leaf more than once. What matters is that the second layout adds nothing to it.
  const int first = measured;
  EXPECT_GT(first, 0);
  pass();
  EXPECT_EQ(measured, first) << "an unchanged tree is answered from the node caches";
}

// The store's tree with the nodes the engine computed recorded: a node is computed exactly when
// it stores a result in its cache.
struct Recording {
  LayoutTree inner;
  std::set<uint32_t> computed;
};

// Wraps each callback so that it takes the inner tree and its ctx out of the Recording and
// forwards the call. Since ctx now points to the Recording, a callback added to LayoutTree must be
// wrapped here too, or it would be handed the wrong context. The Recording must outlive the
// returned tree.
LayoutTree recording_tree(Recording& r) {
  LayoutTree t = r.inner;
  t.ctx = &r;
  t.child_count = [](void* c, uint32_t n) {
    Recording& r = *static_cast<Recording*>(c);
    return r.inner.child_count(r.inner.ctx, n);
  };
  t.child = [](void* c, uint32_t n, uint32_t i) {
    Recording& r = *static_cast<Recording*>(c);
    return r.inner.child(r.inner.ctx, n, i);
  };
  t.style = [](void* c, uint32_t n) -> const FullStyle& {
    Recording& r = *static_cast<Recording*>(c);
    return r.inner.style(r.inner.ctx, n);
  };
  t.is_measured = [](void* c, uint32_t n) {
    Recording& r = *static_cast<Recording*>(c);
    return r.inner.is_measured(r.inner.ctx, n);
  };
  t.measure = [](void* c, uint32_t n, Size<OptF> k, Size<AvailableSpace> a) {
    Recording& r = *static_cast<Recording*>(c);
    return r.inner.measure(r.inner.ctx, n, k, a);
  };
  // An answer from the cache passes through without being recorded, so computed holds only nodes
  // that had to be worked out.
  t.cache_get = [](void* c, uint32_t n, const LayoutInput& i, LayoutOutput* o) {
    Recording& r = *static_cast<Recording*>(c);
    return r.inner.cache_get(r.inner.ctx, n, i, o);
  };
  t.cache_put = [](void* c, uint32_t n, const LayoutInput& i, const LayoutOutput& o) {
    Recording& r = *static_cast<Recording*>(c);
    // The node is recorded before the store decides whether to keep the result. Being a set,
    // computed holds a node once even when it is computed for several requests.
    r.computed.insert(n);
    r.inner.cache_put(r.inner.ctx, n, i, o);
  };
  t.cache_clear = [](void* c, uint32_t n) {
    Recording& r = *static_cast<Recording*>(c);
    r.inner.cache_clear(r.inner.ctx, n);
  };
  t.set_layout = [](void* c, uint32_t n, const NodeLayout& l) {
    Recording& r = *static_cast<Recording*>(c);
    r.inner.set_layout(r.inner.ctx, n, l);
  };
  t.item_cache = [](void* c, uint32_t n) {
    Recording& r = *static_cast<Recording*>(c);
    return r.inner.item_cache(r.inner.ctx, n);
  };
  return t;
}

// A column of three rows of four texts. One text changes; the next layout computes that text
// and its ancestors again and answers everything else from the caches.
TEST(LayoutStoreTree, OneLeafChangeLaysOutOnlyItsAncestors) {
  LayoutStore s = layout_store_with_capacity(0);
  std::vector<uint64_t> keys(12);
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = 100 + i;
  std::vector<uint32_t> leaves(12), rows(3);
  uint32_t root = 0;
  auto pass = [&] {
    layout_store_begin_pass(s);
    LayoutStyle row;
    // With flex-start the texts keep their own heights. Stretched texts would depend on the height
    // of the row, and so on their neighbours, and one changed text could then cause others to be
    // laid out again.
    row.align_items = align_byte(uint8_t(ItemAlign::kFlexStart));
    style_set_gap(row, 4, 0);
    for (uint32_t r = 0; r < 3; ++r) {
      // Earlier rows are still on the stack, while their texts were taken off when the row was
      // synced. Row 1 thus starts at index 1, and its four texts are the entries from there on.
      const size_t start = s.child_stack.size();
      for (uint32_t l = 0; l < 4; ++l) {
        // Texts are numbered across the rows: row 1, text 2 is index 6, with element id 16. Ids 2
        // to 4 are the rows and 1 is the root.
        const uint32_t i = r * 4 + l;
        SyncResult leaf = layout_store_sync_node(s, 10 + i, 0, LayoutStyle{}, true, keys[i], false,
                                                 s.child_stack.size(), false);
        leaves[i] = leaf.node;
        s.child_stack.push_back(leaf.node);
      }
      rows[r] = layout_store_sync_node(s, 2 + r, 0, row, false, 0, false, start, false).node;
      s.child_stack.push_back(rows[r]);
    }
    LayoutStyle column;
    column.set_flex_direction(FlexDirection::kColumn);
    root = layout_store_sync_node(s, 1, 0, column, false, 0, false, 0, false).node;
    layout_store_end_pass(s);
  };
  // A text of key k is k - 90 wide and (k % 7) + 10 high.
  StoreMeasureFn measure = [](uint32_t, uint64_t key, Size<OptF> known, Size<AvailableSpace>) {
    // A side that the engine already knows is returned unchanged; only an unknown side comes from
    // the key.
    return Size<float>{known.width.value_or(float(key - 90)), known.height.value_or(float(key % 7 + 10))};
  };
  const Size<AvailableSpace> view{AvailableSpace::definite(400), AvailableSpace::definite(300)};
  auto layout = [&] {
    // The rows and the root are synced without being forced, so a changed text alone leaves their
    // caches filled. This call follows the marks up to the ancestors and empties them, and so it
    // must run before the compute. The marks are cleared only afterwards, so that the next layout
    // starts from its own changes.
    layout_store_invalidate_marked_paths(s);
    LayoutStoreEngine e{&s, measure};
    Recording rec{layout_store_tree(e), {}};
    compute_root_layout(recording_tree(rec), root, view);
    layout_store_clear_marks(s);
    return rec.computed;
  };
  pass();
  // Twelve texts, three rows and the column make 16.
  EXPECT_EQ(layout().size(), 16u) << "a first layout computes every node";
  pass();
  EXPECT_TRUE(layout().empty()) << "an unchanged tree computes nothing";

  // Key 106 made this text 16 wide and 11 high; key 200 makes it 110 wide and 14 high.
  keys[6] = 200;  // row 1, third text: wider and taller
  pass();
  EXPECT_EQ(layout(), (std::set<uint32_t>{leaves[6], rows[1], root}));
  EXPECT_EQ(layout_store_node(s, leaves[6]).result.width, 110);
  // The column has no gap, so row 2 must start exactly where row 1 ends.
  EXPECT_EQ(layout_store_node(s, rows[2]).result.y,
            layout_store_node(s, rows[1]).result.y + layout_store_node(s, rows[1]).result.height)
      << "the row below moved down with the taller text";
}

// A column of two growing rows. The second row's text grows taller, which takes height from the
// first row; the first row's column gets the new height, but of its texts only the one whose
// height is a percentage of that column's height is measured and laid out again.
TEST(LayoutStoreTree, ANewParentHeightKeepsTheMeasurementsThatDoNotReferToIt) {
  LayoutStore s = layout_store_with_capacity(0);
  uint64_t tall_key = 20;
  uint32_t root = 0, column = 0, plain = 0, percent = 0;
  auto pass = [&] {
    layout_store_begin_pass(s);
    FullStyle text;
    plain = layout_store_sync_node(s, 10, 0, pack_layout_style(text), true, 5, false, 0, false).node;
    s.child_stack.push_back(plain);
    FullStyle half = text;
    half.size.height = Dimension::percent(0.5f);
    // Start is 1 because the plain text is already on the stack; both texts are leaves with empty
    // runs. The column after them passes 0 and takes the two.
    percent = layout_store_sync_node(s, 11, 0, pack_layout_style(half), true, 6, false, 1, false).node;
    s.child_stack.push_back(percent);
    FullStyle col;
    col.flex_direction = FlexDirection::kColumn;
    col.flex_grow = 1.0f;
    column = layout_store_sync_node(s, 4, 0, pack_layout_style(col), false, 0, false, 0, false).node;
    s.child_stack.push_back(column);
    FullStyle row;
    row.flex_grow = 1.0f;
    const uint32_t first = layout_store_sync_node(s, 2, 0, pack_layout_style(row), false, 0, false, 0, false).node;
    s.child_stack.push_back(first);
    // The first row stays at index 0, so this text and the second row both pass 1. The row takes
    // the text, and the root then takes both rows from 0.
    s.child_stack.push_back(
        layout_store_sync_node(s, 12, 0, pack_layout_style(text), true, tall_key, false, 1, false).node);
    const uint32_t second = layout_store_sync_node(s, 3, 0, pack_layout_style(row), false, 0, false, 1, false).node;
    s.child_stack.push_back(second);
    FullStyle top;
    top.flex_direction = FlexDirection::kColumn;
    top.size.height = Dimension::length(300);
    root = layout_store_sync_node(s, 1, 0, pack_layout_style(top), false, 0, false, 0, false).node;
    layout_store_end_pass(s);
  };
  // A text of key k is 30 wide and k high.
  std::set<uint64_t> measured;
  StoreMeasureFn measure = [&](uint32_t, uint64_t key, Size<OptF> known, Size<AvailableSpace>) {
    // Keys 5, 6 and 20 or 60 each belong to one text, so the set of keys tells which texts were
    // measured. It is emptied at the start of each layout.
    measured.insert(key);
    return Size<float>{known.width.value_or(30.0f), known.height.value_or(float(key))};
  };
  const Size<AvailableSpace> view{AvailableSpace::definite(400), AvailableSpace::definite(300)};
  auto layout = [&] {
    measured.clear();
    layout_store_invalidate_marked_paths(s);
    LayoutStoreEngine e{&s, measure};
    Recording rec{layout_store_tree(e), {}};
    compute_root_layout(recording_tree(rec), root, view);
    layout_store_clear_marks(s);
    return rec.computed;
  };
  pass();
  layout();
  // Copied out as a number, because the next layout overwrites the node's result.
  const float column_height = layout_store_node(s, column).result.height;
  // Both rows grow by equal shares of the free height in a column of 300. The second text needs 40
  // more, so the free height shrinks by 40 and the first row ends up 20 lower than before.
  tall_key = 60;
  pass();
  const std::set<uint32_t> computed = layout();
  EXPECT_LT(layout_store_node(s, column).result.height, column_height) << "the first row gave height away";
  // Key 60 is the changed text. Key 6 is measured again because its height is half of the
  // column's, which has changed although nothing inside the column did.
  EXPECT_EQ(measured, (std::set<uint64_t>{6, 60})) << "the plain text's measurements stand";
  EXPECT_TRUE(computed.count(column) && computed.count(percent));
  EXPECT_FALSE(computed.count(plain));
  EXPECT_EQ(layout_store_node(s, percent).result.height, layout_store_node(s, column).result.height * 0.5f);
  EXPECT_EQ(layout_store_node(s, plain).result.height, 5);
}

// A row aligning its items by their baselines measures a nested row for its own size and again
// to lay out, against parent sizes that differ only in sides the nested row does not refer to;
// through the store's caches it places the nested row by its baseline as a layout without them.
TEST(LayoutStoreTree, BaselineAlignmentThroughTheStoreAsWithoutCaches) {
  FullStyle text;
  FullStyle inner_row;
  // The bottom padding sets the nested row's baseline apart from its bottom edge, so aligning by
  // the wrong one would give another position.
  inner_row.padding.top = LengthPercentage::length(10);
  inner_row.padding.bottom = LengthPercentage::length(15);
  FullStyle outer_row;
  outer_row.align_items = ItemAlignment{ItemAlign::kBaseline};
  FullStyle top;
  top.flex_direction = FlexDirection::kColumn;
  top.size = {Dimension::length(400), Dimension::length(300)};
  const Size<AvailableSpace> view{AvailableSpace::definite(400), AvailableSpace::definite(300)};

  LayoutStore s = layout_store_with_capacity(0);
  layout_store_begin_pass(s);
  const uint32_t a = layout_store_sync_node(s, 5, 0, pack_layout_style(text), true, 20, false, 0, false).node;
  s.child_stack.push_back(a);
  const uint32_t nested = layout_store_sync_node(s, 4, 0, pack_layout_style(inner_row), false, 0, false, 0, false).node;
  s.child_stack.push_back(nested);
  const uint32_t b = layout_store_sync_node(s, 3, 0, pack_layout_style(text), true, 40, false, 1, false).node;
  s.child_stack.push_back(b);
  const uint32_t outer = layout_store_sync_node(s, 2, 0, pack_layout_style(outer_row), false, 0, false, 0, false).node;
  s.child_stack.push_back(outer);
  const uint32_t root = layout_store_sync_node(s, 1, 0, pack_layout_style(top), false, 0, false, 0, false).node;
  layout_store_end_pass(s);
  // A text of key k is 30 wide and k high.
  StoreMeasureFn measure = [](uint32_t, uint64_t key, Size<OptF> known, Size<AvailableSpace>) {
    return Size<float>{known.width.value_or(30.0f), known.height.value_or(float(key))};
  };
  layout_store_compute(s, root, view, measure);

  // The same tree is built a second time as the reference. Here parents come first, since each
  // standalone_add takes the index of the parent, while the store is synced from the children up.
  StandaloneTree t;
  const uint32_t t_root = standalone_add(t, top);
  const uint32_t t_outer = standalone_add(t, outer_row, t_root);
  const uint32_t t_nested = standalone_add(t, inner_row, t_outer);
  const uint32_t t_a = standalone_add(t, text, t_nested);
  const uint32_t t_b = standalone_add(t, text, t_outer);
  t.nodes[t_a].measured = t.nodes[t_b].measured = true;
  // One word of 30 by 20 gives this text the size that key 20 gives its counterpart in the store;
  // the 30 by 40 word does the same for key 40.
  t.nodes[t_a].words = {{30, 20}};
  t.nodes[t_b].words = {{30, 40}};
  compute_root_layout(standalone_layout_tree(t), t_root, view);

  for (auto [node, t_node] : {std::pair{nested, t_nested}, {b, t_b}, {outer, t_outer}}) {
    const LayoutResult& r = layout_store_node(s, node).result;
    const NodeLayout& l = t.nodes[t_node].layout;
    EXPECT_EQ(r.y, l.location.y) << "node " << node;
    EXPECT_EQ(r.height, l.size.height) << "node " << node;
  }
  // The nested text sits under 10 of padding and is 20 high, so the nested row's baseline is at
  // 30. The other text is 40 high with its baseline at its bottom edge, so the nested row moves
  // down by 10.
  EXPECT_EQ(layout_store_node(s, nested).result.y, 10) << "the nested text's baseline meets the other's";
}

}  // namespace
}  // namespace zarn::layout::store_tree_test
