/*
 * Counts the processors in the affinity mask and falls back to the standard library's figure when
 * the mask cannot be read or counts none.
 */
#include "zarn-base/src/parallelism.h"

#include <sched.h>

#include <thread>

namespace zarn {

std::optional<uint32_t> available_parallelism() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<uint32_t>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  if (n > 0) return n;
  return std::nullopt;
}

}  // namespace zarn
