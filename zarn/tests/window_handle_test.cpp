// The window handle's queue before the loop exists, and the attributes of a new window.
#include <gtest/gtest.h>

#include "zarn/src/platform/attributes.h"
#include "zarn/src/window/handle.h"

namespace zarn::window_handle_test {
namespace {

// The app id is filled in by whoever runs the closure, so a request queued before the loop exists
// gets the id given at take or bind. n travels as the payload and shows the order.
QueuedWindowRequest request(uint64_t n) {
  return [n](const LoopProxy&, uint32_t app) { return WakeEvent{WakeKind::WindowRequest, app, false, n}; };
}

TEST(WindowHandle, QueuesUntilBoundThenSendsInOrder) {
  WindowHandle h = window_handle_new("app");
  LoopProxy proxy = loop_proxy_new({});
  // window_handle_lock answers whether requests are waiting: false for a new handle, true after
  // two requests.
  EXPECT_FALSE(window_handle_lock(h));
  window_handle_request(h, request(1));
  window_handle_request(h, request(2));
  EXPECT_TRUE(window_handle_lock(h));

  // Taking runs the stored closures with app 4 and returns the events to the caller, oldest first,
  // leaving the queue empty.
  auto taken = window_handle_take_queued(h, proxy, 4);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].payload, 1u);
  EXPECT_EQ(taken[1].payload, 2u);
  EXPECT_EQ(taken[1].app, 4u);
  EXPECT_FALSE(window_handle_lock(h)) << "the queue is empty afterwards";

  window_handle_request(h, request(3));
  int wakes = 0;
  LoopProxy counted = loop_proxy_new([&] { ++wakes; });
  // Bind sends what was queued, here 3, before the handle starts sending directly, so 4 can't
  // overtake it. Each of the two sends wakes the loop once: wakes is 2.
  window_handle_bind(h, counted, 7);
  window_handle_request(h, request(4));
  auto sent = loop_proxy_take(counted);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].payload, 3u);
  EXPECT_EQ(sent[1].payload, 4u);
  EXPECT_EQ(sent[1].app, 7u);
  EXPECT_EQ(wakes, 2);
  EXPECT_FALSE(window_handle_lock(h));
  EXPECT_TRUE(window_handle_take_queued(h, counted, 7).empty()) << "a bound handle queues nothing";

  loop_proxy_close(counted);
  EXPECT_FALSE(counted.send(WakeEvent{})) << "a loop that has gone refuses events";
}

WindowSpec spec(std::optional<LogicalSize> size, std::optional<LogicalSize> min, std::optional<LogicalSize> max) {
  WindowSpec s;
  s.size = size;
  s.min_size = min;
  s.max_size = max;
  return s;
}

TEST(WindowAttributes, SizesFromTheSpecTheHostOrTheDefault) {
  struct Case {
    const char* name;
    WindowSpec spec;
    std::optional<LogicalSize> host;
    std::optional<LogicalSize> host_min;
    LogicalSize inner;
    LogicalSize min;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Size and minimum each come from the window's spec, else the host, else 420 × 400; the maximum
  // then caps each axis by itself. {300, 500} turns the default into {300, 400}, and the default
  // minimum with it. With {NaN, 700} the width 900 stays and the height becomes 700.
  const std::vector<Case> cases = {
      {"nothing given", WindowSpec{}, std::nullopt, std::nullopt, {420, 400}, {420, 400}},
      {"capped by the maximum", spec({}, {}, LogicalSize{300, 500}), std::nullopt, std::nullopt,
       {300, 400}, {300, 400}},
      {"the host's size", WindowSpec{}, LogicalSize{800, 600}, LogicalSize{200, 100}, {800, 600}, {200, 100}},
      {"the window spec's over the host's", spec(LogicalSize{640, 480}, LogicalSize{500, 300}, {}), LogicalSize{800, 600},
       LogicalSize{200, 100}, {640, 480}, {500, 300}},
      {"a NaN cap leaves its axis", spec(LogicalSize{900, 900}, {}, LogicalSize{nan, 700}), std::nullopt,
       std::nullopt, {900, 700}, {420, 400}},
  };
  for (const Case& c : cases) {
    auto a = window_attributes_build(c.spec, "Title", c.host, true, c.host_min);
    EXPECT_EQ(a.inner_size, c.inner) << c.name;
    EXPECT_EQ(a.min_size, c.min) << c.name;
    EXPECT_EQ(a.title, "Title");
  }
}

// What an application asks through its handle rides in the event; the host keeps the native
// window in it while the window exists.
TEST(WindowHandle, AskedRequestsCarryTheirKindAndTheNativeWindowIsKeptWhileItExists) {
  WindowHandle h = window_handle_new("app");
  window_handle_ask(h, WindowRequest::Hide);
  window_handle_ask(h, WindowRequest::Activate);
  EXPECT_TRUE(window_handle_lock(h));
  // An empty proxy will do: the events are returned, not sent through it.
  const std::vector<WakeEvent> taken = window_handle_take_queued(h, LoopProxy{}, 3);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].kind, WakeKind::WindowRequest);
  EXPECT_EQ(taken[0].app, 3u);
  // The request travels as the enum's number, which the receiving side has to turn back into a
  // WindowRequest.
  EXPECT_EQ(taken[0].payload, uint64_t(WindowRequest::Hide));
  EXPECT_EQ(taken[1].payload, uint64_t(WindowRequest::Activate));

  LoopProxy proxy = loop_proxy_new([] {});
  window_handle_bind(h, proxy, 5);
  window_handle_ask(h, WindowRequest::Show);
  const std::deque<WakeEvent> sent = loop_proxy_take(proxy);
  ASSERT_EQ(sent.size(), 1u) << "a bound handle sends at once";
  EXPECT_EQ(sent[0].app, 5u);
  EXPECT_EQ(sent[0].payload, uint64_t(WindowRequest::Show));

  EXPECT_EQ(window_handle_native_window(h), std::nullopt);
  // The id is set and cleared from outside the handle; nullopt takes it back, so a holder of the
  // handle doesn't keep the id of a destroyed window.
  window_handle_native_window_set(h, 0x3a00007u);
  EXPECT_EQ(window_handle_native_window(h), std::optional<uint32_t>(0x3a00007u));
  window_handle_native_window_set(h, std::nullopt);
  EXPECT_EQ(window_handle_native_window(h), std::nullopt);
}

}  // namespace
}  // namespace zarn::window_handle_test
