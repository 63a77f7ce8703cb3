// Requests' threads: work never waits behind other work, and a thread that finished takes later
// work without holding on to what the earlier one captured.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "app/src/daemon/request_threads.h"

namespace vantorell::request_threads_test {
namespace {

using namespace std::chrono_literals;

// Work that ends once all `n` pieces run at the same time, or gives up after a while.
struct Rendezvous {
  std::mutex m;
  std::condition_variable cv;
  int arrived = 0, done = 0, met = 0;
  void meet(int n) {
    std::unique_lock lock(m);
    ++arrived;
    cv.notify_all();
    if (cv.wait_for(lock, 10s, [&] { return arrived >= n; })) ++met;
    ++done;
    cv.notify_all();
  }
  bool all_done(int n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, 20s, [&] { return done >= n; });
  }
};

TEST(RequestThreads, WorkGivenTogetherRunsAtOnceOnKeptAndNewThreads) {
  // Twelve at once is more than the idle threads kept, so some run on new threads; each round
  // after the first finds idle ones and hands work to them.
  for (int round = 0; round < 3; ++round) {
    auto r = std::make_shared<Rendezvous>();
    for (int i = 0; i < 12; ++i) run_on_own_thread([r] { r->meet(12); });
    ASSERT_TRUE(r->all_done(12)) << "round " << round;
    EXPECT_EQ(r->met, 12) << "round " << round;
  }
}

TEST(RequestThreads, AFinishedThreadTakesLaterWorkAndLetsGoOfWhatTheEarlierHeld) {
  std::mutex m;
  std::set<std::thread::id> seen;
  bool reused = false;
  auto held = std::make_shared<int>(0);
  for (int i = 0; i < 500 && !reused; ++i) {
    std::atomic<bool> ran{false};
    run_on_own_thread([&, held] {
      std::lock_guard lock(m);
      reused = !seen.insert(std::this_thread::get_id()).second;
      ran = true;
    });
    for (int j = 0; j < 2000 && !ran; ++j) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(ran);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(reused);
  // The copies the work captured are gone although their threads wait on.
  for (int j = 0; j < 2000 && held.use_count() > 1; ++j) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
}  // namespace vantorell::request_threads_test
