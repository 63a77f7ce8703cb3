// Record rectangles from the node store: ids, absolute origins and right-to-left mirroring.
#include <gtest/gtest.h>

#include <vector>

#include "zarn/src/runtime/anchor/assign_rects.h"

namespace zarn::assign_rects_test {
namespace {

TEST(AnchorAssignRects, IdsAndRectanglesFromTheStore) {
  layout::LayoutStore store = layout::layout_store_with_capacity(3);
  store.nodes.resize(3);
  store.nodes[0].result = {0, 0, 0, 0, 0, 0, 400, 300};
  store.nodes[1].result = {4, 0, 0, 0, 20, 30, 200, 100};
  store.nodes[2].result = {1, 2, 3, 4, 10, 5, 100, 50};
  std::vector<ElementRecord> recs(3);
  recs[0].key_path = "root";
  recs[0].layout_node = 0;
  recs[1].key_path = "root/panel";
  recs[1].parent = 0;
  recs[1].layout_node = 1;
  recs[1].rtl = 1;
  recs[2].key_path = "root/panel/item";
  recs[2].parent = 1;
  recs[2].layout_node = 2;
  StableIds ids;
  IdIndex by_id;
  anchor_assign_rects(ids, by_id, store, recs);
  EXPECT_NE(recs[0].node_id, recs[1].node_id);
  EXPECT_EQ(by_id.at(recs[2].node_id), 2u);
  // The panel is right-to-left itself: its insets swap sides.
  EXPECT_FLOAT_EQ(recs[1].insets[0], 0);
  EXPECT_FLOAT_EQ(recs[1].insets[2], 4);
  // The item is mirrored in its 200 px wide right-to-left parent: 200 - 10 - 100 = 90.
  EXPECT_FLOAT_EQ(recs[2].rect[0], 90);
  EXPECT_FLOAT_EQ(recs[2].abs_rect[0], 110);
  EXPECT_FLOAT_EQ(recs[2].abs_rect[1], 35);
  EXPECT_FLOAT_EQ(recs[2].abs_rect[2], 210);
  EXPECT_FLOAT_EQ(recs[2].abs_rect[3], 85);
  // Ids stay with key paths across turns.
  uint64_t item = recs[2].node_id;
  recs[2].node_id = 0;
  anchor_assign_rects(ids, by_id, store, recs);
  EXPECT_EQ(recs[2].node_id, item);
}

// Two records, "a" and "b", with ids and a map from a first turn.
struct TwoRecords {
  layout::LayoutStore store = layout::layout_store_with_capacity(2);
  std::vector<ElementRecord> recs = std::vector<ElementRecord>(2);
  StableIds ids;
  IdIndex by_id;
  uint64_t a = 0, b = 0;
  TwoRecords() {
    store.nodes.resize(2);
    recs[0].key_path = "a";
    recs[0].layout_node = 0;
    recs[1].key_path = "b";
    recs[1].layout_node = 1;
    anchor_assign_rects(ids, by_id, store, recs);
    a = recs[0].node_id;
    b = recs[1].node_id;
  }
};

// The map of an earlier turn is kept only while it still says where every id is: records
// that swapped places, or a map of the same size naming other ids, are mapped again.
TEST(AnchorAssignRects, TheIdMapFollowsTheRecords) {
  TwoRecords t;
  auto& [store, recs, ids, by_id, a, b] = t;
  std::swap(recs[0], recs[1]);
  anchor_assign_rects(ids, by_id, store, recs);
  EXPECT_EQ(by_id.at(b), 0u);
  EXPECT_EQ(by_id.at(a), 1u);
  by_id = {{a, 1}, {a + b + 1, 0}};
  anchor_assign_rects(ids, by_id, store, recs);
  EXPECT_EQ(by_id.size(), 2u);
  EXPECT_EQ(by_id.at(b), 0u);
  EXPECT_EQ(by_id.at(a), 1u);
}

// A map the build wrote for these very records is taken as it is; a record that only gets its
// id here still has it mapped.
TEST(AnchorAssignRects, AMapWrittenForTheRecordsStands) {
  TwoRecords t;
  auto& [store, recs, ids, by_id, a, b] = t;
  AnchorInputs exact;
  exact.index_exact = true;
  anchor_assign_rects(ids, by_id, store, recs, exact);
  EXPECT_EQ(by_id, (IdIndex{{a, 0}, {b, 1}}));

  recs[1].node_id = 0;
  by_id = {{a, 0}, {0, 1}};
  anchor_assign_rects(ids, by_id, store, recs, exact);
  EXPECT_EQ(recs[1].node_id, b);
  EXPECT_EQ(by_id, (IdIndex{{a, 0}, {b, 1}}));
}

TEST(AnchorAssignRects, BrokenParentLinkIsFatal) {
  layout::LayoutStore store = layout::layout_store_with_capacity(0);
  std::vector<ElementRecord> recs(1);
  recs[0].parent = 3;
  StableIds ids;
  IdIndex by_id;
  EXPECT_DEATH(anchor_assign_rects(ids, by_id, store, recs), "index out of bounds");
}

}  // namespace
}  // namespace zarn::assign_rects_test
