// A thread's spare: kept only for a thread that takes spares, one at a time, and each thread
// has its own.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "zarn-base/src/thread_spare.h"

namespace zarn::thread_spare_test {
namespace {

struct Scratch {
  std::vector<int> values;
};

TEST(ThreadSpare, KeepsOneForTheThreadThatTakes) {
  std::thread([] {
    // Given before the thread ever took one: not kept.
    ThreadSpare<Scratch>::give(std::make_unique<Scratch>());
    EXPECT_EQ(ThreadSpare<Scratch>::take(), nullptr);

    auto first = std::make_unique<Scratch>();
    first->values.reserve(1000);
    const Scratch* kept = first.get();
    ThreadSpare<Scratch>::give(std::move(first));
    ThreadSpare<Scratch>::give(std::make_unique<Scratch>());  // one is kept already: dropped
    std::thread([] { EXPECT_EQ(ThreadSpare<Scratch>::take(), nullptr); }).join();
    std::unique_ptr<Scratch> again = ThreadSpare<Scratch>::take();
    ASSERT_EQ(again.get(), kept);
    EXPECT_GE(again->values.capacity(), 1000u);
    EXPECT_EQ(ThreadSpare<Scratch>::take(), nullptr);
    // Left kept at thread exit: freed with the thread.
    ThreadSpare<Scratch>::give(std::move(again));
  }).join();
}

}  // namespace
}  // namespace zarn::thread_spare_test
