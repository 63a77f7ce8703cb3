#include "zarn-base/src/allocator.h"

#include <malloc.h>

#ifdef ZARN_MIMALLOC
#include <mimalloc.h>
#endif

namespace zarn {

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

}  // namespace zarn
