#include "zarn/src/window/start_memory.h"

#include <malloc.h>

#include <atomic>

namespace zarn {

void start_up_memory_release() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  // Every arena, the worker threads' too; free pages inside them are released as well as tops.
  (void)malloc_trim(0);
}

}  // namespace zarn
