// The runtime's notifier: news from another thread wakes the loop for the window's host, once
// per burst, and not while nothing in the runtime listens; each turn takes the news.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "zarn/src/app/windowed_host.h"
#include "zarn/src/runtime/elements/live_latch.h"

namespace zarn::window_notifier_test {
namespace {

struct Plain {};

struct Woken {
  std::mutex mu;
  std::condition_variable cv;
  int wakes = 0;
};

struct Built {
  std::shared_ptr<Woken> woken = std::make_shared<Woken>();
  LoopProxy proxy;
  AppHost host;
  WindowedHost* h = nullptr;
};

std::unique_ptr<Built> build() {
  auto b = std::make_unique<Built>();
  b->proxy = loop_proxy_new([w = b->woken] {
    {
      std::lock_guard lock(w->mu);
      ++w->wakes;
    }
    w->cv.notify_all();
  });
  AppSpec<Plain> spec;
  spec.title = "Plain";
  spec.initial_state = [] { return Plain{}; };
  spec.open_at_start = false;
  auto host = windowed_host_build(app_spec_build(std::move(spec)), std::nullopt, ToolingArgs{},
                                  HostBuildContext{b->proxy, nullptr, 3, false, true});
  if (!host) return nullptr;
  b->host = std::move(*host);
  b->h = static_cast<WindowedHost*>(b->host.owner.get());
  (void)loop_proxy_take(b->proxy);
  return b;
}

int runtime_wakes(const std::deque<WakeEvent>& events) {
  int n = 0;
  for (const WakeEvent& e : events) n += e.kind == WakeKind::RuntimeWake && e.app == 3;
  return n;
}

TEST(RuntimeNotifier, NewsFromAnotherThreadWakesTheLoopForItsHostOncePerBurst) {
  auto b = build();
  ASSERT_TRUE(b);
  LiveLatch& latch = b->h->rt->live_latch;
  ASSERT_TRUE(latch.changed) << "the host build installs the notifier";

  // Nothing listens yet: the news waits without waking anybody.
  std::thread([n = latch.changed] { runtime_notify(*n); }).join();
  EXPECT_EQ(runtime_wakes(loop_proxy_take(b->proxy)), 0);

  live_latch_set_mode(latch, 1);
  EXPECT_EQ(runtime_wakes(loop_proxy_take(b->proxy)), 1) << "arming delivers the news that waited";
  EXPECT_TRUE(runtime_notifier_take(*latch.changed));

  std::thread([n = latch.changed] {
    for (int i = 0; i < 5; ++i) runtime_notify(*n);
  }).join();
  {
    std::unique_lock lock(b->woken->mu);
    ASSERT_TRUE(b->woken->cv.wait_for(lock, std::chrono::seconds(30), [&] { return b->woken->wakes > 0; }));
  }
  EXPECT_EQ(runtime_wakes(loop_proxy_take(b->proxy)), 1) << "untaken news has woken the loop already";

  // The loop's wake-up reaches the host, which asks its window for a frame; the frame's turn
  // takes the news, and the next news wakes the loop again.
  EXPECT_TRUE(runtime_notifier_take(*latch.changed));
  EXPECT_FALSE(runtime_notifier_take(*latch.changed));
  std::thread([n = latch.changed] { runtime_notify(*n); }).join();
  EXPECT_EQ(runtime_wakes(loop_proxy_take(b->proxy)), 1);

  live_latch_set_mode(latch, 0);
  (void)runtime_notifier_take(*latch.changed);
  runtime_notify(*latch.changed);
  EXPECT_EQ(runtime_wakes(loop_proxy_take(b->proxy)), 0) << "switched off, the notifier is parked again";
}

TEST(RuntimeNotifier, InstallingReplacesTheRecordAndHonoursTheSlotsMode) {
  struct Case {
    uint8_t mode;
    bool wakes;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{3, true}}) {
    LiveLatch slot;
    slot.mode = c.mode;
    int old_calls = 0, calls = 0;
    runtime_notifier_install(slot, [&] { ++old_calls; });
    auto old = slot.changed;
    runtime_notifier_install(slot, [&] { ++calls; });
    EXPECT_NE(slot.changed, old);
    runtime_notify(*slot.changed);
    EXPECT_EQ(old_calls, 0);
    EXPECT_EQ(calls, c.wakes ? 1 : 0) << "mode " << int(c.mode);
    EXPECT_TRUE(runtime_notifier_changed(*slot.changed)) << "the news is kept either way";
  }
}

}  // namespace
}  // namespace zarn::window_notifier_test
