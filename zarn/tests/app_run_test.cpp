// The update queue, window-request merging and the window-less run.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "zarn/src/app/run.h"

namespace zarn::app_run_test {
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
  for (auto& u : app_updates_take(q)) u(&c);
  EXPECT_EQ(c.seen, (std::vector<int>{1, 2}));
  EXPECT_TRUE(app_updates_take(q).empty());
}

TEST(AppUpdateQueue, WindowRequestsAndWhatCountsAsPending) {
  auto q = std::make_shared<AppUpdateQueue<Counter>>();
  EXPECT_FALSE(has_pending(*q));
  request_redraw(*q);
  request_window_quit(*q, 1);
  EXPECT_FALSE(has_pending(*q)) << "a redraw wish and a quit alone bring the window nothing to apply";
  WindowRequests taken = window_requests_take(*q);
  EXPECT_TRUE(taken.redraw_wanted);
  EXPECT_EQ(taken.quit, 1);

  request_window_show(*q);
  EXPECT_TRUE(has_pending(*q));
  {
    std::lock_guard lock(q->request_mutex);
    q->requests.window_state = WindowStateRequest::Minimize;
  }
  request_window_hide(*q);
  WindowRequests r = window_requests_take(*q);
  EXPECT_EQ(r.window, WindowRequest::Hide);
  EXPECT_EQ(r.window_state, WindowStateRequest::None) << "hiding withdraws a pending minimize";
  EXPECT_FALSE(has_pending(*q)) << "taking the requests empties them";
  request_window_forward(*q);
  EXPECT_TRUE(has_pending(*q));
  EXPECT_EQ(window_requests_take(*q).window_state, WindowStateRequest::BringForward);

  Counter c;
  present_window_update(q)(&c);
  EXPECT_EQ(window_requests_take(*q).window_state, WindowStateRequest::BringForward);
  app_update_post(*q, [](Counter&) { return false; });
  EXPECT_TRUE(has_pending(*q)) << "an update waiting counts";
}

TEST(AppUpdateQueue, EightPostingThreadsAndOnePumpLoseNothingAndKeepEachThreadsOrder) {
  constexpr int kThreads = 8, kEach = 2000;
  struct Seen {
    std::vector<std::vector<int>> by_thread = std::vector<std::vector<int>>(kThreads);
  };
  AppUpdateQueue<Seen> q;
  std::mutex mu;
  std::condition_variable cv;
  int wakes_pending = 0;
  app_install_waker(q, [&] {
    {
      std::lock_guard lock(mu);
      ++wakes_pending;
    }
    cv.notify_one();
  });
  std::atomic<int> finished{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        app_update_post(q, [t, i](Seen& s) {
          s.by_thread[t].push_back(i);
          return true;
        });
        if (i % 97 == 0) request_window_show(q);
      }
      finished.fetch_add(1);
      app_wake(q);
    });
  // The pump sleeps until woken, as the loop does, and stops once every poster is done and
  // nothing is left.
  Seen seen;
  size_t applied = 0;
  for (;;) {
    {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return wakes_pending > 0; });
      wakes_pending = 0;
    }
    bool done = finished.load() == kThreads;
    for (auto& u : app_updates_take(q)) {
      u(&seen);
      ++applied;
    }
    (void)window_requests_take(q);
    if (done && !has_pending(q)) break;
  }
  for (auto& p : posters) p.join();
  EXPECT_EQ(applied, size_t{kThreads} * kEach);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen.by_thread[t].size(), size_t{kEach}) << "thread " << t;
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen.by_thread[t][i], i) << "thread " << t;
  }
}

TEST(WindowlessRun, RunsTurnsUntilTheApplicationQuitsAndOpensNothingItWasNotAsked) {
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
  EXPECT_TRUE(run_windowless(spec).ok());
  poster.join();
  ASSERT_TRUE(given && *given) << "the start callback gets a waker";
}

TEST(WindowlessRun, AQuitPostedFromAnotherThreadEndsTheRun) {
  AppSpec<Counter> spec;
  spec.initial_state = [] { return Counter{}; };
  // The application itself never quits: only the posted request can end the run.
  spec.per_turn = [](Counter& c, TurnEffects&) {
    ++c.turns;
    return false;
  };
  spec = app_spec_build(std::move(spec));
  std::thread tray([q = spec.queue] { request_window_quit(*q, 0); });
  EXPECT_TRUE(run_windowless(spec).ok());
  tray.join();
}

TEST(WindowlessRun, WithoutAPerTurnCallbackThereIsNothingToRun) {
  AppSpec<Counter> spec = app_spec_build(AppSpec<Counter>{});
  spec.initial_state = [] { return Counter{}; };
  auto r = run_windowless(spec);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "there is no window to run the application in yet");
}

}  // namespace
}  // namespace zarn::app_run_test
