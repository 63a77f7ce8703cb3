#include "zarn-base/src/allocator.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#ifdef ZARN_MIMALLOC
#include <mimalloc.h>
#endif

namespace zarn {
namespace {

#ifdef ZARN_MIMALLOC
// The allocator only serves the process when the program links it ahead of libc: malloc, new
// and the blocks of other threads must all come from its heap.
TEST(Allocator, MallocNewAndOtherThreadsAreServedByMimalloc) {
  void* small = std::malloc(48);
  void* large = std::malloc(8 << 20);
  auto made = std::make_unique<std::vector<int>>(1000, 7);
  void* elsewhere = nullptr;
  std::thread([&] { elsewhere = std::malloc(256); }).join();
  EXPECT_TRUE(mi_is_in_heap_region(small));
  EXPECT_TRUE(mi_is_in_heap_region(large));
  EXPECT_TRUE(mi_is_in_heap_region(made->data()));
  EXPECT_TRUE(mi_is_in_heap_region(elsewhere));
  std::free(elsewhere);
  std::free(large);
  std::free(small);
}

long anon_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
  return -1;
}

// While on, what a thread frees goes back to the system before the thread does anything more,
// as a thread that then sleeps would; off, mimalloc's own delay is back.
TEST(Allocator, ReturningPagesAtOnceGivesBackWhatAThreadFreesAndIsUndone) {
  const long delay = mi_option_get(mi_option_decommit_delay);
  ASSERT_GT(delay, 0);
  allocator_return_pages_at_once(true);
  EXPECT_EQ(mi_option_get(mi_option_decommit_delay), 0);
  long before = 0, touched = 0, after = 0;
  std::thread([&] {
    constexpr size_t kBlock = 64 << 10;
    std::vector<char*> blocks;
    before = anon_kib();
    for (int i = 0; i < 256; ++i) {
      blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
      std::memset(blocks.back(), 1, kBlock);
    }
    touched = anon_kib();
    for (char* p : blocks) std::free(p);
    after = anon_kib();
  }).join();
  EXPECT_GT(touched - before, 12 * 1024);
  // Only the page mimalloc keeps for the next block of that size may stay.
  EXPECT_LT(after - before, 2 * 1024);
  allocator_return_pages_at_once(false);
  EXPECT_EQ(mi_option_get(mi_option_decommit_delay), delay);
}
#endif

#ifdef ZARN_MIMALLOC
// The pages of [p, p + bytes) that are in memory.
size_t resident_pages(const void* p, size_t bytes) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) & ~(page - 1);
  std::vector<unsigned char> in((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return SIZE_MAX;
  return size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
}

// A zeroed block reads as zeros even where it lands on pages an earlier block wrote; a large
// one keeps no more than its partial first and last pages in memory until it is written.
TEST(Allocator, ZeroedBlocksReadZeroAndLargeOnesStayOutOfMemory) {
  struct Case {
    size_t count, size;
    bool large;
  };
  const Case cases[] = {
      {1, 100, false},         {37, 1009, false},     {1, (256 << 10) - 1, false},
      {1, 256 << 10, true},    {1, (256 << 10) + 1, true}, {3, 333'333, true},
      {1000, 1007, true},      {1, 1'006'720, true},  {1, 4 << 20, true},
  };
  for (const Case& c : cases) {
    const size_t bytes = c.count * c.size;
    // A block of the same size written and freed first, so the zeroed one may take its pages.
    char* dirty = static_cast<char*>(std::malloc(bytes));
    std::memset(dirty, 0xA5, bytes);
    std::free(dirty);
    char* p = static_cast<char*>(std::calloc(c.count, c.size));
    ASSERT_NE(p, nullptr) << bytes;
    const size_t resident = resident_pages(p, bytes);
    EXPECT_EQ(std::find_if(p, p + bytes, [](char b) { return b != 0; }), p + bytes) << bytes;
    if (c.large) {
      EXPECT_LE(resident, 2u) << bytes;
    }
    std::free(p);
  }
  // A count and size whose product overflows are refused, not wrapped.
  volatile size_t huge = SIZE_MAX / 2;
  errno = 0;
  EXPECT_EQ(std::calloc(huge, 3), nullptr);
  EXPECT_EQ(errno, ENOMEM);
}
#endif

// Handing free pages back leaves every live block as it was, whichever thread made it.
TEST(Allocator, ReleasingFreePagesKeepsLiveBlocks) {
  std::vector<char*> kept;
  std::thread([&] {
    std::vector<char*> gone;
    for (int i = 0; i < 2000; ++i) {
      char* p = static_cast<char*>(std::malloc(size_t(64 + i % 4000)));
      std::memset(p, i % 251, size_t(64 + i % 4000));
      (i % 3 ? gone : kept).push_back(p);
    }
    for (char* p : gone) std::free(p);
  }).join();
  allocator_release_free_pages();
  for (size_t k = 0; k < kept.size(); ++k) {
    const int i = int(k) * 3;
    const size_t n = size_t(64 + i % 4000);
    for (size_t b = 0; b < n; b += 97) ASSERT_EQ(uint8_t(kept[k][b]), uint8_t(i % 251)) << k;
    std::free(kept[k]);
  }
}

}  // namespace
}  // namespace zarn
