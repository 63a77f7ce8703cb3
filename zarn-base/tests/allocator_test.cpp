#include "zarn-base/src/allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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
