#include <gtest/gtest.h>

#include "zarn-layout/src/engine/compute.h"
#include "zarn-layout/src/store_tree.h"
#include "zarn-layout/src/style/convert.h"

namespace zarn::layout {
namespace {

TEST(LayoutStoreTree, EngineLaysOutStoreNodesAndReusesMeasurements) {
  LayoutStore s = layout_store_with_capacity(0);
  int measured = 0;
  auto pass = [&]() -> uint32_t {
    layout_store_begin_pass(s);
    LayoutStyle leaf;
    style_set_height(leaf, Dimension::length(20));
    for (uint64_t id = 2; id <= 3; ++id) {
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
  EXPECT_EQ(layout_store_node(s, kids[1]).result.y, 28);
  EXPECT_EQ(layout_store_node(s, root).result.height, 48);
  const int first = measured;
  EXPECT_GT(first, 0);
  pass();
  EXPECT_EQ(measured, first) << "an unchanged tree is answered from the node caches";
}

}  // namespace
}  // namespace zarn::layout
