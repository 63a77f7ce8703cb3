#include "zarn-base/src/allocator.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#ifdef ZARN_MIMALLOC
#include <mimalloc.h>
#endif

namespace zarn {

namespace {

std::atomic<bool> g_at_once{false};
std::atomic<bool> g_large_pages{false};

}  // namespace

#ifdef ZARN_MIMALLOC
// A large zeroed block is mostly left untouched by the libraries that ask for one (the Vulkan
// loader's tables), but mimalloc serves it from pages an earlier block used and zeroes it by
// writing, so all of it becomes resident. Its whole pages are dropped instead: the kernel maps
// them back as zeros only where they are written. Large pages are left whole.
extern "C" void* calloc(size_t count, size_t size) noexcept {
  constexpr size_t kDropFrom = 256 << 10;
  size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  if (bytes < kDropFrom || g_large_pages.load(std::memory_order_relaxed)) return mi_calloc(count, size);
  char* p = static_cast<char*>(mi_malloc(bytes));
  if (!p) return nullptr;
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  char* head = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1));
  char* tail = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p + bytes) & ~(page - 1));
  if (tail <= head || madvise(head, size_t(tail - head), MADV_DONTNEED) != 0) {
    std::memset(p, 0, bytes);
    return p;
  }
  std::memset(p, 0, size_t(head - p));
  std::memset(tail, 0, size_t(p + bytes - tail));
  return p;
}
#endif

void allocator_release_free_pages() {
#ifdef ZARN_MIMALLOC
  // Forced, on the main thread: mimalloc then also takes back the pages of threads that have
  // ended (the pipeline compiles ran on such) and frees what is empty, not only after its delay.
  mi_collect(true);
#endif
  // Every glibc arena, and their free pages as well as their tops: with mimalloc in front only
  // the loader's early blocks are there.
  (void)malloc_trim(0);
}

void allocator_release_thread_pages() {
#ifdef ZARN_MIMALLOC
  mi_collect(true);
#endif
}

void allocator_return_pages_at_once(bool on) {
  if (g_at_once.exchange(on) == on) return;
#ifdef ZARN_MIMALLOC
  // The delay as the process started, whatever MIMALLOC_DECOMMIT_DELAY made it.
  static const long kept = mi_option_get(mi_option_decommit_delay);
  mi_option_set(mi_option_decommit_delay, on ? 0 : kept);
#endif
}

void allocator_prefer_large_pages() {
  if (g_large_pages.exchange(true)) return;
#ifdef ZARN_MIMALLOC
  mi_option_set(mi_option_large_os_pages, 1);
#endif
}

}  // namespace zarn
