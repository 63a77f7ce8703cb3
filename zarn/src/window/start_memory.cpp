#include "zarn/src/window/start_memory.h"

#include <atomic>

#include "zarn-base/src/allocator.h"

namespace zarn {

void start_up_memory_release() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  allocator_release_free_pages();
}

}  // namespace zarn
