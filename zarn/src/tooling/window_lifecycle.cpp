/*
 * Counts up from 1 atomically, so concurrent callers get distinct numbers.
 */
#include "zarn/src/tooling/window_lifecycle.h"

#include <atomic>

namespace zarn {

uint64_t next_hidden_generation() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1) + 1;
}

}  // namespace zarn
