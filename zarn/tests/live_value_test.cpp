/*
 * Checks that a value shared between threads is handed to each reader once per change and wakes
 * its subscribers on each write. live_value_set stores a payload and raises the version;
 * live_value_get returns it only when the reader's own LiveReadCache has not seen it yet. The
 * caller owns its subscribers, and the value drops the entry of one that is gone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "zarn/src/live/live_value.h"

namespace zarn::live_value_test {
namespace {

LivePayload payload(int v, uint64_t word) { return {std::make_shared<const int>(v), word}; }

TEST(LiveValue, ReadOncePerChange) {
  LiveValue live;
  LiveReadCache cache;
  live_value_set(live, payload(1, 10));
  std::optional<LivePayload> first = live_value_get(live, cache);
  ASSERT_TRUE(first);
  EXPECT_EQ(*static_cast<const int*>(first->ref.get()), 1);
  EXPECT_EQ(first->word, 10u);
  EXPECT_FALSE(live_value_get(live, cache)) << "unchanged";
  live_value_set(live, payload(2, 20));
  ASSERT_TRUE(live_value_get(live, cache));
  EXPECT_FALSE(live_value_get(live, cache));

  LiveReadCache other;
  EXPECT_TRUE(live_value_get(live, other)) << "each reader has its own cache";
}

TEST(LiveValue, SubscribersRegisterOnceAndDropWhenGone) {
  LiveValue live;
  auto a = std::make_shared<LiveSubscriber>();
  EXPECT_EQ(live_value_subscribe(live, a, 5), 5u);
  EXPECT_EQ(live_value_subscribe(live, a, 9), 5u) << "the first value stays";
  EXPECT_EQ(live.subscribers.size(), 1u);
  {
    auto b = std::make_shared<LiveSubscriber>();
    live_value_subscribe(live, b, 1);
    EXPECT_EQ(live.subscribers.size(), 2u);
  }
  // Subscribing again shows that b's entry was cleared: a and c make 2, where a stale entry would
  // make 3.
  auto c = std::make_shared<LiveSubscriber>();
  live_value_subscribe(live, c, 2);
  EXPECT_EQ(live.subscribers.size(), 2u) << "the dropped subscriber's entry is gone";
}

TEST(LiveValue, WritersOnOtherThreadsWakeSubscribers) {
  LiveValue live;
  std::atomic<int> woken{0};
  auto sub = std::make_shared<LiveSubscriber>();
  sub->wake = [&](uint64_t v) {
    EXPECT_EQ(v, 3u);
    woken.fetch_add(1);
  };
  live_value_subscribe(live, sub, 3);
  LiveReadCache cache;
  std::thread writer([&] {
    for (int i = 1; i <= 100; ++i) live_value_set(live, payload(i, uint64_t(i)));
  });
  // Joining first makes the checks below see all 100 writes; the read then returns just the
  // latest.
  writer.join();
  EXPECT_EQ(woken.load(), 100);
  std::optional<LivePayload> last = live_value_get(live, cache);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->word, 100u);
  EXPECT_EQ(live.version.load(), 100u);
}

}  // namespace
}  // namespace zarn::live_value_test
