// A drag out of the window is handed to the desktop once the window can draw its picture; one
// that waits is replaced by a newer one, and its element hears that it ended.
#include <gtest/gtest.h>

#include "zarn/src/app/host_parts.h"
#include "zarn/src/app/windowed_host.h"
#include "zarn/src/runtime/interaction/host_drags.h"

namespace zarn::app_host_transfer_test {
namespace {

DragOutRecord drag(const char* key) {
  DragOutRecord r;
  r.key = key;
  r.visible_size = {40, 20};
  return r;
}

TEST(HostTransfer, ADragWaitsForItsWindowAndANewerOneEndsTheOlder) {
  WindowedHost h;  // no window yet
  host_set_pending_transfer(h, drag("a"));
  ASSERT_TRUE(h.pending_transfer);
  EXPECT_EQ(h.pending_transfer->key, "a");
  EXPECT_EQ(h.transfer_steps, 1u) << "tried at once";
  EXPECT_TRUE(h.rt->host_drag_ends->notices.empty()) << "waiting is no end";
  host_transfer_step(h);
  EXPECT_EQ(h.transfer_steps, 2u);
  ASSERT_TRUE(h.pending_transfer) << "still waiting for the window";

  host_set_pending_transfer(h, drag("b"));
  ASSERT_TRUE(h.pending_transfer);
  EXPECT_EQ(h.pending_transfer->key, "b");
  EXPECT_EQ(h.transfer_steps, 1u) << "the count starts again";
  const std::vector<HostDragEnd>& ends = h.rt->host_drag_ends->notices;
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].key, "a");
  EXPECT_EQ(ends[0].flag, uint8_t(DropOutcome::Cancelled));
}

}  // namespace
}  // namespace zarn::app_host_transfer_test
