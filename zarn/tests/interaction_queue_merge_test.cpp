/*
 * Checks the order in which interactions from several sources end up in one queue, and how a
 * frame's elapsed time is divided. Queues are built from bare interactions by queue_of and
 * compared as text through lines, so a failed check prints the order itself. The merge returns the
 * new queue and also updates the caller's count of open drags.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "runtime_fixture.h"
#include "zarn/src/runtime/frame_turn.h"
#include "zarn/src/runtime/interaction/queue_merge.h"

namespace zarn::interaction_queue_merge_test {
namespace {

std::vector<std::string> lines(const InteractionQueue& q) {
  std::vector<std::string> out;
  for (const InteractionEntry& e : q) out.push_back(test::interaction_line(e.interaction));
  return out;
}

InteractionQueue queue_of(std::vector<Interaction> items) {
  InteractionQueue q;
  for (Interaction& i : items) q.push_back({std::move(i), std::nullopt});
  return q;
}

TEST(InteractionQueueMerge, HostNoticesEndTheOpenDragsBeforeTheNextStart) {
  struct Case {
    uint64_t open;
    std::vector<std::string> notices;
    std::vector<std::string> merged;
    uint64_t open_after;
  };
  // In the first case both ends go in before the start: the count runs 2, 1, 0, then 1. With one
  // notice it runs 2, 1, 2. With no drag open, a notice waits until the start has opened one, so
  // it lands at the end and the count runs 1, 0.
  const std::vector<Case> cases = {
      {2, {"n1", "n2"}, {"Press a", "DragEnd n1", "DragEnd n2", "DragStart s", "Press b"}, 1},
      {2, {"n1"}, {"Press a", "DragEnd n1", "DragStart s", "Press b"}, 2},
      {0, {"n1"}, {"Press a", "DragStart s", "Press b", "DragEnd n1"}, 0},
      {0, {}, {"Press a", "DragStart s", "Press b"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<HostDragEnd> notices;
    for (const std::string& n : c.notices) notices.push_back({n, 0, 2});
    uint64_t open = c.open;
    InteractionQueue q = queue_of({interaction::Press{"a", 0, 0}, interaction::DragStart{"s"}, interaction::Press{"b", 0, 0}});
    EXPECT_EQ(lines(interaction_merge_drag_ends(std::move(q), std::move(notices), open)), c.merged);
    EXPECT_EQ(open, c.open_after);
  }
  // A drag end in the queue closes a drag; the count never goes below zero.
  uint64_t open = 0;
  // Two ends arrive with nothing open. The count is unsigned, so a plain decrement would wrap to a
  // huge number.
  interaction_merge_drag_ends(queue_of({interaction::DragEnd{"x", DropOutcome::Moved}}), {{"n", 0, 1}}, open);
  EXPECT_EQ(open, 0u);
}

TEST(InteractionQueueMerge, HeldBackEntriesGoBeforeTheQueue) {
  InteractionQueue q = queue_of({interaction::Press{"later", 0, 0}});
  deferred_interactions_prepend(q, queue_of({interaction::Press{"first", 0, 0}, interaction::Press{"second", 0, 0}}));
  EXPECT_EQ(lines(q), (std::vector<std::string>{"Press first", "Press second", "Press later"}));
}

TEST(InteractionQueueMerge, ANoticeListBorrowedElsewhereIsABrokenInvariant) {
  HostDragEnds ends;
  ends.borrows = 1;
  EXPECT_DEATH(host_drag_ends_take(ends), "borrowed");
}

TEST(FramePortions, TheFrameClockSplitsElapsedTime) {
  struct Case {
    double elapsed;
    bool animating;
    double catch_up, step;
  };
  // The newest 1/120 s is the step and what is left before it is caught up: 0.02 s splits into
  // about 0.0117 and 0.0083. Elapsed time that is negative or not a number gives zero for both.
  const std::vector<Case> cases = {
      {0.5, false, 0, 1.0 / 120},  // after idle: a nominal step, nothing caught up
      {0.004, true, 0, 0.004},
      {0.02, true, 0.02 - 1.0 / 120, 1.0 / 120},
      {3.0, true, 0.25 - 1.0 / 120, 1.0 / 120},  // at most 0.25 s a frame
      {-1.0, true, 0, 0},
      {std::nan(""), true, 0, 0},
  };
  for (const Case& c : cases) {
    const FramePortions p = frame_portions(c.elapsed, c.animating);
    EXPECT_DOUBLE_EQ(p.catch_up, c.catch_up) << c.elapsed;
    EXPECT_DOUBLE_EQ(p.step, c.step) << c.elapsed;
  }
}

}  // namespace
}  // namespace zarn::interaction_queue_merge_test
