#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <memory>
#include <thread>

#include "zarn/src/live/live_value.h"
#include "zarn/src/runtime/frame_end/live_tick.h"
#include "zarn/src/runtime/elements/live_latch.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn::test::runtime_live_tick_test {
namespace {

// A runtime whose table is set by hand: elements with live bindings, on the scene or not.
struct LiveTable {
  Runtime rt;
  std::atomic<int> wakes{0};

  LiveTable() {
    runtime_notifier_install(rt.live_latch, [this] { wakes.fetch_add(1); });
    live_latch_set_mode(rt.live_latch, 1);
  }
  // Whether the runtime heard news since the last look.
  bool woken() { return runtime_notifier_take(*rt.live_latch.changed); }

  void add(uint64_t node, std::shared_ptr<LiveValue> live, bool on_scene = true) {
    ElementRecord r;
    r.node_id = node;
    if (live) {
      LiveBinding b;
      b.live = std::move(live);
      r.semantics.mut().live_bindings.push_back(std::move(b));
    }
    rt.build.elements.push_back(std::move(r));
    if (on_scene) motion::scene_insert_node(rt.commit.scene, motion::NodeId(node), std::nullopt, motion::SceneNode{});
  }
};

TEST(LiveTick, RegistrationsFollowTheTableAndWakeTheRuntime) {
  LiveTable t;
  auto a = std::make_shared<LiveValue>();
  auto b = std::make_shared<LiveValue>();
  t.add(1, a);
  t.add(2, b, false);  // not on the scene: not registered
  t.add(3, nullptr);
  EXPECT_EQ(tick_live_values(runtime_frame_view(t.rt)), 2);
  ASSERT_EQ(t.rt.live_values.subscriptions.size(), 1u);
  EXPECT_EQ(t.rt.live_values.subscriptions[0].source, a);
  const LiveSubscriber* first = t.rt.live_values.subscriptions[0].subscriber.get();

  // Another thread's write raises the shared flag; an unregistered value's does not.
  std::thread([&] { live_value_set(*b, {}); }).join();
  EXPECT_FALSE(t.woken());
  std::thread([&] { live_value_set(*a, {}); }).join();
  EXPECT_TRUE(t.woken());
  EXPECT_EQ(t.wakes.load(), 1) << "the UI thread was woken";

  // A value still shown keeps its registration; one that left loses it in the same tick.
  EXPECT_EQ(tick_live_values(runtime_frame_view(t.rt)), 2);
  EXPECT_EQ(t.rt.live_values.subscriptions[0].subscriber.get(), first) << "not registered again";
  t.rt.build.elements.erase(t.rt.build.elements.begin());
  EXPECT_EQ(tick_live_values(runtime_frame_view(t.rt)), 1);
  EXPECT_TRUE(t.rt.live_values.subscriptions.empty());
  live_value_set(*a, {});
  EXPECT_FALSE(t.woken()) << "released: no more wake-ups";
}

TEST(LiveTick, WithoutASharedFlagTrackingStaysOff) {
  LiveTable t;
  t.rt.live_latch = LiveLatch{};
  t.add(1, std::make_shared<LiveValue>());
  EXPECT_EQ(tick_live_values(runtime_frame_view(t.rt)), 0);
  EXPECT_EQ(t.rt.live_latch.mode, 0);
  EXPECT_TRUE(t.rt.live_values.subscriptions.empty());
}

TEST(LiveTick, ClockDrivenValuesReceiveTheRuntimesTime) {
  LiveTable t;
  auto clock = std::make_shared<LiveValue>();
  clock->flags = kLiveTimeDriven;
  auto plain = std::make_shared<LiveValue>();
  t.add(1, clock);
  t.add(2, plain);
  t.rt.now = 2.5;
  tick_live_values(runtime_frame_view(t.rt));
  EXPECT_EQ(clock->payload.word, std::bit_cast<uint64_t>(2.5));
  EXPECT_EQ(clock->version.load(), 1u);
  EXPECT_EQ(plain->version.load(), 0u) << "only clock-driven values are written";
  t.woken();
  tick_live_values(runtime_frame_view(t.rt));
  EXPECT_TRUE(t.woken()) << "a clock-driven value wakes its readers every tick";
}

// After a frame drops elements the mode may fall, never rise.
TEST(LiveTick, AFrameThatDropsElementsNeverStartsTracking) {
  struct Case {
    const char* name;
    uint8_t mode;
    bool present;
    bool live_left;  // a live element is still on the table
    uint8_t mode_after;
  } cases[] = {
      {"last live element gone", 2, true, false, 1},
      {"live content stays", 2, true, true, 2},
      {"no live content before", 1, false, true, 1},
      {"mode 3 with content", 3, true, true, 2},
      {"mode 3 without", 3, false, true, 1},
  };
  for (const Case& c : cases) {
    LiveTable t;
    auto v = std::make_shared<LiveValue>();
    t.add(1, v);
    tick_live_values(runtime_frame_view(t.rt));
    ASSERT_FALSE(t.rt.live_values.subscriptions.empty());
    if (!c.live_left) t.rt.build.elements.clear();
    t.rt.live_latch.mode = c.mode;
    t.rt.live_latch.present = c.present;
    live_values_after_drop(runtime_frame_view(t.rt));
    EXPECT_EQ(t.rt.live_latch.mode, c.mode_after) << c.name;
  }
}

}  // namespace
}  // namespace zarn::test::runtime_live_tick_test
