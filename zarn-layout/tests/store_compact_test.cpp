// Compaction of a sparse node store: when it happens, and that nothing loses its place.
#include <gtest/gtest.h>

#include <vector>

#include "zarn-layout/src/store_compact.h"

namespace zarn::layout::store_compact_test {
namespace {

// A store of `size` nodes of which the first `live` (every other one from index 1) are live,
// each the child of the one before it.
LayoutStore store_of(uint32_t size, uint32_t live) {
  LayoutStore s;
  s.nodes.resize(size);
  s.owners.assign(size, kNoIndex);
  s.parents.assign(size, kNoIndex);
  uint32_t previous = kNoIndex;
  for (uint32_t k = 0; k < live; ++k) {
    // Live nodes sit at 1, 3, 5 and so on, the last at 2 * live - 1, so size must be at least
    // twice live. With 40 live nodes the last is 79.
    const uint32_t n = 2 * k + 1;
    s.ids[1000 + k] = n;
    s.owners[n] = k;
    // The number k is written into the id, the owner and the width, so a node can be recognized
    // after it has moved.
    s.nodes[n].result.width = float(k);
    s.nodes[n].cache.word = kCacheFinalValid | (1u << 12);
    if (previous != kNoIndex) {
      s.parents[n] = previous;
      // The run starts where the entry pushed below will land, so each parent has exactly one
      // child in the shared array.
      s.nodes[previous].children_start = uint32_t(s.children.size());
      s.nodes[previous].children_word = 1;
      s.children.push_back(n);
    }
    previous = n;
  }
  for (uint32_t n = 0; n < size; ++n)
    if (s.owners[n] == kNoIndex) s.free_list.push_back(n);
  return s;
}

TEST(LayoutCompaction, OnlyLargeStoresAQuarterFullOrLess) {
  struct Case {
    uint32_t size, live;
    bool sparse;
  };
  // 50 of 200 is exactly a quarter and still counts, 51 does not. A store of 64 is left alone even
  // with one live node, while 65 is large enough. There 17 is too many, as 4 * 17 = 68.
  for (const Case& c : {Case{200, 40, true}, Case{200, 50, true}, Case{200, 51, false}, Case{64, 1, false},
                        Case{65, 10, true}, Case{65, 17, false}}) {
    EXPECT_EQ(layout_store_sparse(store_of(c.size, c.live)), c.sparse) << c.size << " / " << c.live;
  }
}

TEST(LayoutCompaction, LiveNodesBecomeDenseAndKeepTheirTree) {
  LayoutStore s = store_of(200, 40);
  layout_store_compact(s);
  ASSERT_EQ(s.nodes.size(), 40u);
  EXPECT_GE(s.nodes.capacity(), 80u);
  EXPECT_TRUE(s.free_list.empty());
  // Forty ids landing on forty different indexes below 40 means that no two nodes share a place.
  std::vector<uint8_t> seen(40, 0);
  for (const auto& [id, n] : s.ids) {
    ASSERT_LT(n, 40u);
    seen[n] = 1;
    const uint32_t k = uint32_t(id - 1000);
    EXPECT_EQ(s.owners[n], k);
    EXPECT_EQ(s.nodes[n].result.width, float(k)) << "the node moved whole";
    EXPECT_EQ(s.nodes[n].cache.word & kCacheAnyValid, 0u) << "its measurements are gone";
    if (k > 0) {
      // The parent is looked up by id because compaction may have put the nodes in another order.
      const uint32_t parent = s.ids.at(1000 + k - 1);
      EXPECT_EQ(s.parents[n], parent);
      EXPECT_EQ(s.children[s.nodes[parent].children_start], n) << "children runs follow the nodes";
    }
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 40);
}

TEST(LayoutCompaction, AStoreOfTenGetsTheSmallestArray) {
  LayoutStore s = store_of(65, 10);
  layout_store_compact(s);
  EXPECT_EQ(s.nodes.size(), 10u);
  // Twice the ten live nodes would be only 20, so this shows the lower bound of 32.
  EXPECT_GE(s.nodes.capacity(), 32u);
}

}  // namespace
}  // namespace zarn::layout::store_compact_test
