// The update queue, window-request merging and the window-less run.
#include <gtest/gtest.h>

#include <thread>

#include "zarn/src/app/run.h"

namespace zarn {
namespace {

TEST(WindowRequest, LargerCodeWinsAndNoneCountsAsNothing) {
  struct Case {
    uint8_t pending, incoming, want;
  } cases[] = {
      {kWindowRequestNone, kWindowRequestNone, kWindowRequestNone},
      {kWindowRequestNone, kWindowRequestClose, kWindowRequestClose},
      {kWindowRequestClose, kWindowRequestNone, kWindowRequestClose},
      // A close never swallows a quit, and a quit never swallows a restart.
      {kWindowRequestQuit, kWindowRequestClose, kWindowRequestQuit},
      {kWindowRequestClose, kWindowRequestQuit, kWindowRequestQuit},
      {kWindowRequestRestart, kWindowRequestQuit, kWindowRequestRestart},
      {kWindowRequestRestart, kWindowRequestClose, kWindowRequestRestart},
  };
  for (const Case& c : cases) {
    TurnEffects r;
    r.window_request = c.pending;
    raise_window_request(r, c.incoming);
    EXPECT_EQ(r.window_request, c.want) << int(c.pending) << " then " << int(c.incoming);
  }
}

struct Counter {
  std::vector<int> seen;
  int turns = 0;
};

TEST(AppUpdateQueue, UpdatesWaitForTheWakerAndKeepTheirOrderAcrossThreads) {
  AppUpdateQueue<Counter> q;
  int wakes = 0;
  app_update_post(q, [](Counter& c) {
    c.seen.push_back(1);
    return true;
  });
  EXPECT_EQ(wakes, 0);
  app_install_waker(q, [&] { ++wakes; });
  EXPECT_EQ(wakes, 1) << "installing the waker wakes once for what was posted before";
  std::thread other([&] {
    app_update_post(q, [](Counter& c) {
      c.seen.push_back(2);
      return true;
    });
  });
  other.join();
  Counter c;
  for (auto& u : app_updates_take(q)) u(c);
  EXPECT_EQ(c.seen, (std::vector<int>{1, 2}));
  EXPECT_TRUE(app_updates_take(q).empty());
}

TEST(AppUpdateQueue, WindowRequestsAndTheHold) {
  auto q = std::make_shared<AppUpdateQueue<Counter>>();
  request_window_show(*q);
  {
    std::lock_guard lock(q->request_mutex);
    q->requests.hold = HoldRequest::On;
  }
  request_window_hide(*q);
  WindowRequests r = window_requests_take(*q);
  EXPECT_EQ(r.window, WindowRequest::Hide);
  EXPECT_EQ(r.hold, HoldRequest::None) << "hiding withdraws a pending request to hold the window";
  reset_window_hold(*q);
  EXPECT_EQ(window_requests_take(*q).hold, HoldRequest::Off);
  EXPECT_FALSE(window_requests_take(*q).window) << "taking the requests empties them";

  Counter c;
  present_window_update(q)(c);
  EXPECT_EQ(window_requests_take(*q).window_state, WindowStateRequest::BringForward);
}

TEST(RunDispatch, RunsTurnsUntilTheApplicationQuitsAndOpensNothingItWasNotAsked) {
  AppSpec<Counter> spec;
  spec.initial_state = [] { return Counter{}; };
  std::shared_ptr<const Waker> given;
  spec.start = [&](Counter&, std::shared_ptr<const Waker> w) { given = std::move(w); };
  spec.per_turn = [](Counter& c, TurnEffects& r) {
    ++c.turns;
    // Quit once the posted update has been applied, before this turn's callback.
    if (!c.seen.empty()) raise_window_request(r, kWindowRequestQuit);
    return false;
  };
  spec = app_spec_build(std::move(spec));
  std::thread poster([q = spec.queue] {
    app_update_post(*q, [](Counter& c) {
      c.seen.push_back(7);
      return true;
    });
  });
  EXPECT_TRUE(run_dispatch(spec).ok());
  poster.join();
  ASSERT_TRUE(given && *given) << "the start callback gets a waker";
}

TEST(RunDispatch, WithoutAPerTurnCallbackThereIsNothingToRun) {
  AppSpec<Counter> spec = app_spec_build(AppSpec<Counter>{});
  spec.initial_state = [] { return Counter{}; };
  auto r = run_dispatch(spec);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "there is no window to run the application in yet");
}

}  // namespace
}  // namespace zarn
