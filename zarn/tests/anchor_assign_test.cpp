// Stable ids and record rectangles with right-to-left mirroring.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zarn::anchor_assign_test
