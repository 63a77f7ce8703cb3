// A thread's priority lowered from its own nice value, on that thread alone, never past 19.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "zarn-base/src/thread_priority.h"

namespace zarn {
namespace {

int own_nice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

TEST(ThreadPriority, LowersTheCallingThreadOnlyAndStopsAt19) {
  const int caller = own_nice();
  int lowered = 0, capped = 0;
  std::thread([&] {
    const int start = own_nice();
    lower_current_thread_priority(10);
    lowered = own_nice() - start;
    lower_current_thread_priority(30);
    capped = own_nice();
  }).join();
  EXPECT_EQ(lowered, std::min(caller + 10, 19) - caller);
  EXPECT_EQ(capped, 19);
  EXPECT_EQ(own_nice(), caller) << "the calling thread of the test was lowered too";
}

}  // namespace
}  // namespace zarn
