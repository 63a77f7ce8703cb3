/*
 * Checks the channel's order, blocking and shutdown from both ends. A send that should block runs
 * on its own thread, while the test thread frees a slot or drops receivers to release it.
 */
#include "zarn-base/src/bounded_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace zarn::bounded_channel_test {
namespace {

using namespace std::chrono_literals;

TEST(BoundedChannel, ItemsInOrderThenTheEnd) {
  BoundedChannel<int> ch = bounded_channel<int>(3);
  // Three items just fill the queue; a fourth send here would wait forever, as nothing is
  // receiving yet.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ch.sender.send(i));
  ch.sender.close();
  EXPECT_FALSE(ch.sender.send(9)) << "a closed sender sends nothing";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ch.receiver.receive(), i);
  EXPECT_EQ(ch.receiver.receive(), std::nullopt);
  EXPECT_EQ(ch.receiver.receive(), std::nullopt);
}

TEST(BoundedChannel, AFullQueueHoldsTheSenderUntilAnItemIsTaken) {
  BoundedChannel<int> ch = bounded_channel<int>(2);
  ASSERT_TRUE(ch.sender.send(1));
  ASSERT_TRUE(ch.sender.send(2));
  std::atomic<bool> third{false};
  std::thread t([&] {
    EXPECT_TRUE(ch.sender.send(3));
    third = true;
  });
  // Gives a send that wrongly ignores the limit time to finish; a slow thread start cannot fail
  // the check.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(third) << "the queue is full";
  EXPECT_EQ(ch.receiver.receive(), 1);
  t.join();
  EXPECT_TRUE(third);
  EXPECT_EQ(ch.receiver.receive(), 2);
  EXPECT_EQ(ch.receiver.receive(), 3);
}

TEST(BoundedChannel, TheLastReceiverGoingFailsAWaitingSend) {
  BoundedChannel<int> ch = bounded_channel<int>(1);
  // Each copy counts as a receiver of its own, so three remain once the original leaves.
  std::vector<BoundedReceiver<int>> more(3, ch.receiver);
  ch.receiver.leave();
  ASSERT_TRUE(ch.sender.send(1));
  std::atomic<int> result{-1};
  std::thread t([&] { result = ch.sender.send(2) ? 1 : 0; });
  for (size_t i = 0; i + 1 < more.size(); ++i) more[i].leave();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(result, -1) << "one receiver is left";
  // Item 1 still fills the queue, so only this departure can end the waiting send, with false.
  more.back().leave();
  t.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(ch.sender.send(3));
}

TEST(BoundedChannel, ManyReceiversShareTheItems) {
  BoundedChannel<int> ch = bounded_channel<int>(4);
  std::atomic<int> sum{0}, count{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([rx = ch.receiver, &sum, &count]() mutable {
      while (std::optional<int> v = rx.receive()) {
        sum += *v;
        ++count;
      }
    });
  ch.receiver.leave();
  for (int i = 1; i <= 100; ++i) ASSERT_TRUE(ch.sender.send(i));
  // Ends the readers' loops once the queue is drained; without it the joins would never return.
  ch.sender.close();
  for (auto& t : readers) t.join();
  EXPECT_EQ(count, 100);
  // 1 + 2 + ... + 100 = 5050; with the count, this catches lost or repeated items.
  EXPECT_EQ(sum, 5050);
}

}  // namespace
}  // namespace zarn::bounded_channel_test
