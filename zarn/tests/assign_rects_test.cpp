// Record rectangles from the node store: ids, absolute origins and right-to-left mirroring.
#include <algorithm>
#include <bit>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "zarn/src/runtime/anchor/assign_every.h"
#include "zarn/src/runtime/anchor/assign_rects.h"
#include "zarn/src/runtime/elements/fetch_ahead.h"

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
  EXPECT_FLOAT_EQ(recs[1].insets()[0], 0);
  EXPECT_FLOAT_EQ(recs[1].insets()[2], 4);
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

// Records that keep their last rectangles are assigned again only where the engine moved a node
// or below it, and end as a whole assignment leaves them: moving a right-to-left panel's width
// mirrors its children again, a sibling's subtree stands, and an unmarked store is read as it is.
TEST(AnchorAssignRects, OnlyWhatTheEngineMovedIsAssignedAgainAndEndsAsAWholeAssignment) {
  layout::LayoutStore store = layout::layout_store_with_capacity(6);
  store.nodes.resize(6);
  store.nodes[0].result = {0, 0, 0, 0, 0, 0, 400, 300};
  store.nodes[1].result = {4, 0, 0, 0, 20, 30, 200, 100};
  store.nodes[2].result = {1, 2, 3, 4, 10, 5, 100, 50};
  store.nodes[3].result = {0, 0, 0, 0, 2, 3, 20, 10};
  store.nodes[4].result = {0, 0, 0, 0, 220, 30, 150, 100};
  store.nodes[5].result = {0, 0, 0, 0, 5, 6, 40, 20};
  std::vector<ElementRecord> recs(7);
  const std::optional<uint64_t> parents[7] = {std::nullopt, 0, 1, 2, 0, 4, 2};
  for (size_t i = 0; i < recs.size(); ++i) {
    recs[i].key_path = "e" + std::to_string(i);
    recs[i].parent = parents[i];
    // The last one is leaving: it has no node of its own.
    recs[i].layout_node = i < 6 ? uint32_t(i) : kNoLayoutNode;
  }
  recs[1].rtl = 1;
  StableIds ids;
  IdIndex by_id;
  anchor_assign_rects(ids, by_id, store, recs);

  struct Case {
    const char* what;
    uint32_t node;
    layout::LayoutResult result;
  };
  const Case cases[] = {
      {"the right-to-left panel grows", 1, {4, 0, 0, 0, 20, 30, 260, 100}},
      {"a nested item moves", 3, {0, 0, 0, 0, 7, 9, 20, 10}},
      {"the other column shrinks", 4, {0, 0, 0, 0, 220, 40, 120, 90}},
      {"the root moves everything", 0, {0, 0, 0, 0, 3, 1, 400, 300}},
  };
  for (const Case& c : cases) {
    store.nodes[c.node].result = c.result;
    std::vector<uint8_t> moved(store.nodes.size(), 0);
    moved[c.node] = 1;
    AnchorInputs partial;
    partial.index_exact = true;
    partial.moved = moved;
    std::vector<std::string> laid_out;
    partial.each_text_final = [&](ElementRecord& r) { laid_out.push_back(r.key_path); };
    std::vector<ElementRecord> whole = recs;
    anchor_assign_rects(ids, by_id, store, recs, partial);
    anchor_assign_rects(ids, by_id, store, whole);
    for (size_t i = 0; i < recs.size(); ++i)
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(recs[i].rect[k], whole[i].rect[k]) << c.what << ": record " << i;
        EXPECT_EQ(recs[i].abs_rect[k], whole[i].abs_rect[k]) << c.what << ": record " << i;
        EXPECT_EQ(recs[i].insets()[k], whole[i].insets()[k]) << c.what << ": record " << i;
      }
  }
  // Nothing marked: nothing is assigned again, ids aside.
  const float before = recs[3].abs_rect[0];
  store.nodes[3].result.x += 50;
  std::vector<uint8_t> none(store.nodes.size(), 0);
  AnchorInputs still;
  still.index_exact = true;
  still.moved = none;
  anchor_assign_rects(ids, by_id, store, recs, still);
  EXPECT_EQ(recs[3].abs_rect[0], before);
}

// With an exact index and the store's owners naming each node's record, a partial assignment
// visits only what it assigns: each moved node's record and the pre-order run below it, then the
// leaving records at the end whose parents were assigned, however deep. It ends as a whole
// assignment, also where an owner names another record and every record is visited instead.
TEST(AnchorAssignRects, APartialAssignmentThroughTheOwnersEndsAsAWholeAssignment) {
  layout::LayoutStore store = layout::layout_store_with_capacity(7);
  store.nodes.resize(7);
  store.nodes[0].result = {0, 0, 0, 0, 0, 0, 400, 300};
  store.nodes[1].result = {4, 0, 0, 0, 20, 30, 200, 100};
  store.nodes[2].result = {1, 2, 3, 4, 10, 5, 100, 50};
  store.nodes[3].result = {0, 0, 0, 0, 2, 3, 20, 10};
  store.nodes[4].result = {0, 0, 0, 0, 220, 30, 150, 100};
  store.nodes[5].result = {0, 0, 0, 0, 5, 6, 40, 20};
  store.nodes[6].result = {0, 0, 0, 0, 5, 26, 40, 20};
  // Pre-order, then three leaving records: one in the right-to-left item, one inside that one,
  // one in the first leaf.
  const std::optional<uint64_t> parents[10] = {std::nullopt, 0, 1, 2, 0, 4, 4, 2, 7, 5};
  std::vector<ElementRecord> recs(10);
  for (size_t i = 0; i < recs.size(); ++i) {
    recs[i].key_path = "e" + std::to_string(i);
    recs[i].parent = parents[i];
    recs[i].layout_node = i < 7 ? uint32_t(i) : kNoLayoutNode;
  }
  recs[1].rtl = 1;
  // Texts, one staying and one leaving: each is laid out at its width after every assignment.
  recs[3].text.mut().text = "leaf";
  recs[8].text.mut().text = "gone";
  store.owners = {0, 1, 2, 3, 4, 5, 6};
  StableIds ids;
  IdIndex by_id;
  anchor_assign_rects(ids, by_id, store, recs);

  struct Case {
    const char* what;
    std::vector<uint32_t> nodes;
    std::vector<layout::LayoutResult> results;
    bool owners_right = true;
  };
  const Case cases[] = {
      {"the right-to-left panel grows", {1}, {{4, 0, 0, 0, 20, 30, 260, 100}}},
      {"a nested item and a leaf move", {3, 5}, {{0, 0, 0, 0, 7, 9, 20, 10}, {0, 0, 0, 0, 6, 7, 40, 20}}},
      {"the item and the panel it is in", {2, 1}, {{1, 2, 3, 4, 12, 5, 90, 50}, {4, 0, 0, 0, 21, 30, 250, 100}}},
      {"the column and its second leaf", {4, 6}, {{0, 0, 0, 0, 230, 40, 120, 90}, {0, 0, 0, 0, 5, 28, 40, 22}}},
      {"the root moves everything", {0}, {{0, 0, 0, 0, 3, 1, 400, 300}}},
      {"an owner names another record", {5}, {{0, 0, 0, 0, 9, 6, 40, 20}}, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> moved(store.nodes.size(), 0);
    for (size_t k = 0; k < c.nodes.size(); ++k) {
      store.nodes[c.nodes[k]].result = c.results[k];
      moved[c.nodes[k]] = 1;
    }
    if (!c.owners_right) store.owners[5] = 6;
    AnchorInputs partial;
    partial.index_exact = true;
    partial.moved = moved;
    std::vector<std::string> laid_out;
    partial.each_text_final = [&](ElementRecord& r) { laid_out.push_back(r.key_path); };
    std::vector<ElementRecord> whole = recs;
    anchor_assign_rects(ids, by_id, store, recs, partial);
    anchor_assign_rects(ids, by_id, store, whole);
    store.owners[5] = 5;
    for (size_t i = 0; i < recs.size(); ++i)
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(recs[i].rect[k], whole[i].rect[k]) << c.what << ": record " << i;
        EXPECT_EQ(recs[i].abs_rect[k], whole[i].abs_rect[k]) << c.what << ": record " << i;
        EXPECT_EQ(recs[i].insets()[k], whole[i].insets()[k]) << c.what << ": record " << i;
      }
    EXPECT_EQ(by_id.size(), recs.size()) << c.what;
    std::sort(laid_out.begin(), laid_out.end());
    EXPECT_EQ(laid_out, (std::vector<std::string>{"e3", "e8"})) << c.what;
  }
}

// The plain pass over a whole table without anchored elements gives what the general pass gives:
// rectangles under right-to-left parents, kept placements and right-to-left insets, the leaving
// record without a node, an id taken only now and the map written again for it, and each text
// laid out once, in order.
TEST(AnchorAssignRects, ThePlainPassAssignsAsTheGeneralOne) {
  layout::LayoutStore store = layout::layout_store_with_capacity(5);
  store.nodes.resize(5);
  store.nodes[0].result = {0, 0, 0, 0, -0.0f, 0, 400, 300};
  store.nodes[1].result = {4, 1, 2, 3, 20, 30, 200, 100};
  store.nodes[2].result = {1, 2, 3, 4, 10, 5, 100, 50};
  store.nodes[3].result = {0, 0, 0, 0, 30, 7, 60, 20};
  store.nodes[4].result = {5, 6, 7, 8, 1.5f, 2.25f, 40, 20};
  const std::optional<uint64_t> parents[6] = {std::nullopt, 0, 1, 1, 0, 2};
  std::vector<ElementRecord> recs(6);
  for (size_t i = 0; i < recs.size(); ++i) {
    recs[i].key_path = "e" + std::to_string(i);
    recs[i].parent = parents[i];
    recs[i].layout_node = i < 5 ? uint32_t(i) : kNoLayoutNode;
  }
  recs[1].rtl = 1;
  recs[3].keep_own_placement = 1;
  recs[4].rtl = 1;
  recs[2].text.mut().text = "item";
  recs[5].text.mut().text = "gone";
  StableIds ids;
  IdIndex by_id;
  anchor_assign_rects(ids, by_id, store, recs);
  recs[4].node_id = 0;  // taken again from its path

  std::vector<ElementRecord> general = recs;
  IdIndex general_by_id = by_id;
  std::vector<std::string> general_texts, plain_texts;
  AnchorInputs in;
  in.index_exact = true;
  in.each_text_final = [&](ElementRecord& r) { general_texts.push_back(r.key_path); };
  anchor_assign_rects(ids, general_by_id, store, general, in);
  anchor_assign_every(ids, by_id, store, recs, [&](ElementRecord& r) { plain_texts.push_back(r.key_path); },
                      [](const ElementRecord&) {});

  for (size_t i = 0; i < recs.size(); ++i) {
    EXPECT_EQ(recs[i].node_id, general[i].node_id) << "record " << i;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(std::bit_cast<uint32_t>(recs[i].rect[k]), std::bit_cast<uint32_t>(general[i].rect[k])) << i;
      EXPECT_EQ(std::bit_cast<uint32_t>(recs[i].abs_rect[k]), std::bit_cast<uint32_t>(general[i].abs_rect[k])) << i;
      EXPECT_EQ(std::bit_cast<uint32_t>(recs[i].insets()[k]), std::bit_cast<uint32_t>(general[i].insets()[k])) << i;
    }
  }
  EXPECT_EQ(by_id, general_by_id);
  EXPECT_EQ(plain_texts, (std::vector<std::string>{"e2", "e5"}));
  EXPECT_EQ(plain_texts, general_texts);
}

// A table long enough that the passes ask for records ahead, with texts and leaving records up
// to its end: both passes still agree, and the plain pass's fetch step sees only text records,
// none twice.
TEST(AnchorAssignRects, ALongTableAssignsAsTheGeneralPass) {
  const size_t n = kLongTableRecords + 5;
  const size_t nodes = n - 3;  // the last three records are leaving
  layout::LayoutStore store = layout::layout_store_with_capacity(nodes);
  store.nodes.resize(nodes);
  std::vector<ElementRecord> recs(n);
  for (size_t i = 0; i < n; ++i) {
    const float f = float(i % 97);
    if (i < nodes) store.nodes[i].result = {f, 1, 2, 3, f * 0.5f, f, 40 + f, 20};
    recs[i].key_path = "e" + std::to_string(i);
    if (i > 0) recs[i].parent = i < 3 ? 0 : (i - 1) / 2;
    recs[i].layout_node = i < nodes ? uint32_t(i) : kNoLayoutNode;
    recs[i].rtl = i % 7 == 0;
    if (i % 3 == 1 || i + 1 == n) recs[i].text.mut().text = "t";
  }
  StableIds ids;
  IdIndex by_id;
  anchor_assign_rects(ids, by_id, store, recs);
  std::vector<ElementRecord> general = recs;
  IdIndex general_by_id = by_id;
  AnchorInputs in;
  in.index_exact = true;
  size_t general_texts = 0, plain_texts = 0;
  in.each_text_final = [&](ElementRecord&) { ++general_texts; };
  anchor_assign_rects(ids, general_by_id, store, general, in);
  std::vector<size_t> fetched;
  anchor_assign_every(ids, by_id, store, recs, [&](ElementRecord&) { ++plain_texts; },
                      [&](const ElementRecord& r) { fetched.push_back(size_t(&r - recs.data())); });

  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) {
      ASSERT_EQ(std::bit_cast<uint32_t>(recs[i].rect[k]), std::bit_cast<uint32_t>(general[i].rect[k])) << i;
      ASSERT_EQ(std::bit_cast<uint32_t>(recs[i].abs_rect[k]), std::bit_cast<uint32_t>(general[i].abs_rect[k])) << i;
      ASSERT_EQ(std::bit_cast<uint32_t>(recs[i].insets()[k]), std::bit_cast<uint32_t>(general[i].insets()[k])) << i;
    }
  EXPECT_EQ(plain_texts, general_texts);
  EXPECT_FALSE(fetched.empty());
  EXPECT_TRUE(std::is_sorted(fetched.begin(), fetched.end()));
  EXPECT_EQ(std::adjacent_find(fetched.begin(), fetched.end()), fetched.end());
  for (size_t f : fetched) EXPECT_TRUE(f < n && recs[f].text.has()) << f;
}

TEST(AnchorAssignRects, BrokenParentLinkIsFatal) {
  layout::LayoutStore store = layout::layout_store_with_capacity(0);
  std::vector<ElementRecord> recs(1);
  recs[0].parent = 3;
  StableIds ids;
  IdIndex by_id;
  EXPECT_DEATH(anchor_assign_rects(ids, by_id, store, recs), "index out of bounds");
  EXPECT_DEATH(anchor_assign_every(ids, by_id, store, recs, [](ElementRecord&) {}, [](const ElementRecord&) {}),
               "index out of bounds");
}

}  // namespace
}  // namespace zarn::assign_rects_test
