// What a turn asks of its window waits in the runtime: later titles, sizes and stronger
// close-or-quit requests win, and a minimize held back while hidden is told apart from one
// that is pending.
#include <gtest/gtest.h>

#include "zarn/src/runtime/window_requests.h"

namespace zarn::window_requests_test {
namespace {

TEST(WindowRequests, AMinimizeIsPostedAndConsumedWithoutLosingOneHeldBack) {
  struct Case {
    uint8_t from;
    uint8_t posted;
    uint8_t consumed;
    bool pending;
  } cases[] = {{0, 1, 0, true}, {1, 1, 0, true}, {2, 3, 2, true}, {3, 3, 2, true}};
  for (const Case& c : cases) {
    WindowSideRequests r;
    r.minimize = c.from;
    minimize_post(r);
    EXPECT_EQ(r.minimize, c.posted) << int(c.from);
    EXPECT_EQ(minimize_consume(r), c.pending) << int(c.from);
    EXPECT_EQ(r.minimize, c.consumed) << int(c.from);
    EXPECT_FALSE(minimize_consume(r)) << int(c.from) << ": taken once";
  }
}

TEST(WindowRequests, TurnsLeaveTheirWindowRequestsAndTheStrongerCloseWins) {
  WindowSideRequests r;
  TurnEffects first;
  first.window_title = "One";
  raise_window_request(first, kWindowRequestQuit);
  first.window_geometry = WindowGeometryRequest{true, 100, 80, std::nullopt, false, false};
  first.toggle_maximize = true;
  window_requests_keep(r, first);
  EXPECT_FALSE(first.window_title || first.window_geometry);
  EXPECT_EQ(first.window_request, kWindowRequestNone) << "the effects give their requests up";

  TurnEffects second;
  second.window_title = "Two";
  raise_window_request(second, kWindowRequestClose);
  second.window_geometry = WindowGeometryRequest{false, 0, 0, std::nullopt, false, true};
  second.minimize_request = true;
  window_requests_keep(r, second);
  EXPECT_EQ(r.title, (WindowTitleState{kTitleChanged, "Two", false}));
  EXPECT_TRUE(r.toggle_maximize);
  EXPECT_EQ(r.close_or_quit, kWindowRequestQuit) << "a close never swallows a quit";
  ASSERT_TRUE(r.size && r.size->size);
  EXPECT_EQ((*r.size->size)[0], 100) << "a request without a size keeps the one held";
  EXPECT_EQ(r.minimize, 1);
}

// The title the window shows changes only when its text really changed, once per take.
TEST(WindowTitle, ASetAppliesOnceAtTheNextTakeAndOnlyWhenTheTextChanged) {
  auto take = [](WindowTitleState& s) {
    s = request_merge_text(std::move(s), title_op::Take{});
    return s.apply;
  };
  WindowTitleState s;
  EXPECT_FALSE(take(s)) << "a take without any set";
  EXPECT_EQ(s, WindowTitleState{});
  window_title_init(s, "App");
  window_title_init(s, "Other");
  EXPECT_EQ(s, (WindowTitleState{kTitleCurrent, "App", false})) << "only the first initial counts";
  s = request_merge_text(std::move(s), title_op::Set{"App"});
  EXPECT_FALSE(take(s)) << "the shown title again";
  s = request_merge_text(std::move(s), title_op::Set{"One"});
  s = request_merge_text(std::move(s), title_op::Set{"Two"});
  EXPECT_TRUE(take(s));
  EXPECT_EQ(s.text, "Two");
  EXPECT_FALSE(take(s)) << "applied once";
  // Set and set back before the take: still changed, applied once.
  s = request_merge_text(std::move(s), title_op::Set{"Three"});
  s = request_merge_text(std::move(s), title_op::Set{"Two"});
  EXPECT_EQ(s.state, kTitleChanged);
  EXPECT_TRUE(take(s));
  WindowTitleState fresh = request_merge_text(WindowTitleState{}, title_op::Set{"New"});
  EXPECT_EQ(fresh, (WindowTitleState{kTitleChanged, "New", false}));
}

}  // namespace
}  // namespace zarn::window_requests_test
