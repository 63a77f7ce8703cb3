// What a turn asks of its window waits in the runtime: later titles, sizes and stronger
// close-or-quit requests win, and a minimize held back while hidden is told apart from one
// that is pending.
#include <gtest/gtest.h>

#include "zarn/src/runtime/window_requests.h"

namespace zarn {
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
  EXPECT_EQ(r.title, "Two");
  EXPECT_TRUE(r.title_changed && r.toggle_maximize);
  EXPECT_EQ(r.close_or_quit, kWindowRequestQuit) << "a close never swallows a quit";
  ASSERT_TRUE(r.size && r.size->size);
  EXPECT_EQ((*r.size->size)[0], 100) << "a request without a size keeps the one held";
  EXPECT_EQ(r.minimize, 1);
}

}  // namespace
}  // namespace zarn
