#include "zarn-base/src/allocator.h"

#include <malloc.h>

#include <atomic>

#ifdef ZARN_MIMALLOC
#include <mimalloc.h>
#endif

namespace zarn {

namespace {

std::atomic<bool> g_at_once{false};
std::atomic<bool> g_large_pages{false};

}  // namespace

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
