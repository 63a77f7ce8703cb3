// Stable ids and record rectangles with right-to-left mirroring.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "zarn/src/runtime/anchor/anchor_key_index.h"
#include "zarn/src/runtime/anchor/assign.h"

namespace zarn::anchor_assign_test {
namespace {

TEST(StableIds, KeptPerKeyPathAndNeverReused) {
  StableIds ids;
  uint64_t a = stable_id_for(ids, "root/a");
  uint64_t b = stable_id_for(ids, "root/b");
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(stable_id_for(ids, "root/a"), a);
  ids.by_path.erase("root/a");  // the element went away
  EXPECT_GT(stable_id_for(ids, "root/a"), b);
}

TEST(RecordRects, MirrorsUnderRightToLeftParents) {
  NodeBox n{10, 5, 100, 20, 1, 2, 3, 4};
  ParentPlacement rtl{true, 400, 50, 60, true};
  RecordRects r = record_rects(n, rtl, false, false);
  EXPECT_FLOAT_EQ(r.x, 290);
  EXPECT_FLOAT_EQ(r.left, 340);
  EXPECT_FLOAT_EQ(r.top, 65);
  EXPECT_FLOAT_EQ(r.right, 440);
  EXPECT_FLOAT_EQ(r.bottom, 85);
  RecordRects keep = record_rects(n, rtl, true, false);
  EXPECT_FLOAT_EQ(keep.x, 10);
  RecordRects self = record_rects(n, ParentPlacement{}, false, true);
  EXPECT_FLOAT_EQ(self.x, 10);
  EXPECT_FLOAT_EQ(self.inset_left, 3);
  EXPECT_FLOAT_EQ(self.inset_right, 1);
  record_rects_place(self, rtl, 100, 200);
  EXPECT_FLOAT_EQ(self.x, 50);
  EXPECT_FLOAT_EQ(self.y, 140);
  EXPECT_FLOAT_EQ(self.right, 200);
}


TEST(AnchorKeyIndex, FirstRecordBeforeTheAnchoredOneAsTheTableGrows) {
  std::vector<ElementRecord> t(5);
  const char* keys[] = {"a", "b", "a", nullptr, "c"};
  for (size_t i = 0; i < t.size(); ++i)
    if (keys[i]) t[i].set_key(keys[i]);
  struct Case {
    size_t size;  // records in the table when asked
    const char* key;
    size_t end;
    std::optional<uint32_t> want;
  };
  // Asked in this order: the index grows with the table, and restarts when the table shrank.
  const Case cases[] = {
      {2, "a", 2, 0u},           {2, "c", 2, std::nullopt}, {5, "c", 5, 4u},
      {5, "c", 4, std::nullopt}, {5, "a", 0, std::nullopt}, {5, "b", 9, 1u},
      {5, "zz", 5, std::nullopt}, {1, "b", 1, std::nullopt}, {3, "a", 3, 0u},
  };
  AnchorKeyIndex index;
  for (const Case& c : cases) {
    std::span<const ElementRecord> records(t.data(), c.size);
    EXPECT_EQ(anchor_key_first(index, records, c.key, c.end), c.want)
        << c.key << " in " << c.size << " before " << c.end;
  }
  // Records whose keys changed in place after a shrink are read again.
  t[0].set_key("x");
  EXPECT_EQ(anchor_key_first(index, std::span<const ElementRecord>(t.data(), 1), "x", 1), 0u);
}

}  // namespace
}  // namespace zarn::anchor_assign_test
