// What the window's host makes of the requests other threads post: the order it applies them
// in, a quit from anywhere, a window that can't be made, and nothing before the host opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "zarn/src/app/windowed_host.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/window_requests.h"
#include "zarn/tests/host_state.h"

namespace zarn::app_host_pump_test {
namespace {

struct Plain {
  int updates = 0;
};

AppSpec<Plain> plain_spec() {
  AppSpec<Plain> spec;
  spec.title = "Plain";
  spec.window_size = {320, 200};
  spec.initial_state = [] { return Plain{}; };
  spec.open_at_start = false;
  spec.hide_on_close = true;
  return app_spec_build(std::move(spec));
}

struct Built {
  LoopProxy proxy = loop_proxy_new([] {});
  AppHandle<Plain> queue;
  AppHost host;
  WindowedHost* h = nullptr;
  ActiveLoop loop;
};

std::unique_ptr<Built> build() {
  auto b = std::make_unique<Built>();
  auto spec = plain_spec();
  b->queue = spec.queue;
  auto host = windowed_host_build(std::move(spec), std::nullopt, ToolingArgs{}, HostBuildContext{b->proxy, nullptr, 0, false, true});
  if (!host) return nullptr;
  b->host = std::move(*host);
  b->h = static_cast<WindowedHost*>(b->host.owner.get());
  return b;
}

bool has_quit(const std::deque<WakeEvent>& events) {
  for (const WakeEvent& e : events)
    if (e.kind == WakeKind::Quit && e.close) return true;
  return false;
}

TEST(HostPump, NothingBeforeTheHostOpensThenUpdatesAndAQuitFromAnotherThread) {
  auto b = build();
  ASSERT_TRUE(b);
  app_update_post(*b->queue, [](Plain& p) {
    ++p.updates;
    return true;
  });
  b->host.wake_event(b->loop, WakeEvent{WakeKind::AppWake, 0, false, 0});
  EXPECT_TRUE(has_pending(*b->queue)) << "a host that has not opened leaves the queue alone";
  EXPECT_EQ(host_state<Plain>(*b->h).updates, 0);

  b->host.open(b->loop);
  EXPECT_EQ(host_state<Plain>(*b->h).updates, 1) << "opening pumps what was posted before";
  EXPECT_FALSE(has_pending(*b->queue));
  EXPECT_EQ(b->queue->window_shown, 0) << "opened in the background: no window";

  (void)loop_proxy_take(b->proxy);
  std::thread([q = b->queue] {
    app_update_post(*q, [](Plain& p) {
      ++p.updates;
      return true;
    });
    request_window_quit(*q, 0);
  }).join();
  auto woken = loop_proxy_take(b->proxy);
  ASSERT_FALSE(woken.empty()) << "posting wakes the loop";
  b->host.wake_event(b->loop, woken.front());
  EXPECT_EQ(host_state<Plain>(*b->h).updates, 2) << "the updates posted with the quit are applied first";
  EXPECT_TRUE(has_quit(loop_proxy_take(b->proxy))) << "a quit from another thread ends the run, window or not";
}

// A window that can't be made leaves the host as it was, with the reason kept for the
// application; the run goes on. In a child: the failing video driver is the process's own.
TEST(HostPump, AWindowThatCannotBeMadeLeavesTheLifecycleAlone) {
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        auto b = build();
        if (!b) std::exit(2);
        b->host.open(b->loop);
        request_window_show(*b->queue);
        b->host.wake_event(b->loop, WakeEvent{WakeKind::AppWake, 0, false, 0});
        const auto error = app_last_error(*b->queue);
        const bool ok = !b->h->window && b->h->lifecycle == WindowLifecycle::Unopened && !b->host.is_closed() &&
                        b->queue->window_shown == 0 && error && !error->empty() &&
                        error->find("could not create") == std::string::npos;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "zarn: could not create the window main: ");
}

// The queue's wake-up that brings nothing asks for no frame. A hidden window it shows carries its
// side requests out before the show; a minimize asked for meanwhile waits for the show and is
// carried out after it.
TEST(HostPump, TheQueuesWakeUpCarriesAHiddenWindowsRequestsOutBeforeItsShow) {
  auto b = build();
  ASSERT_TRUE(b);
  b->host.open(b->loop);
  request_window_show(*b->queue);
  b->host.wake_event(b->loop, WakeEvent{WakeKind::AppWake, 0, false, 0});
  ASSERT_TRUE(b->h->window) << "shown";
  ASSERT_TRUE(host_shown(*b->h));
  auto settle = [&] {
    Runtime& rt = *b->h->rt;
    rt.rebuild_needed = rt.relayout_needed = false;
    rt.effects = TurnEffects{};
    b->h->redraw = redraw::Idle{};
  };
  settle();
  b->host.wake_event(b->loop, WakeEvent{WakeKind::AppWake, 0, false, 0});
  EXPECT_TRUE(std::holds_alternative<redraw::Idle>(b->h->redraw)) << "a wake-up that brought nothing draws nothing";

  request_window_hide(*b->queue);
  b->host.wake_event(b->loop, WakeEvent{WakeKind::AppWake, 0, false, 0});
  ASSERT_FALSE(host_shown(*b->h));
  WindowSideRequests& asked = b->h->rt->window_requests;
  minimize_post(asked);
  request_window_show(*b->queue);
  b->host.wake_event(b->loop, WakeEvent{WakeKind::AppWake, 0, false, 0});
  EXPECT_TRUE(host_shown(*b->h));
  EXPECT_EQ(asked.minimize, 2) << "held back through the hidden window's requests and carried out after the show";
}

}  // namespace
}  // namespace zarn::app_host_pump_test
