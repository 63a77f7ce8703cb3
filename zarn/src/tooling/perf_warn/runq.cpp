/*
 * Tells whether the one-minute load average has reached the number of processors this thread may
 * run on, caching the answer between readings.
 */
#include "zarn/src/tooling/perf_warn/runq.h"

#include <sched.h>

#include <cstdlib>
#include <mutex>
#include <optional>

namespace zarn {

namespace {

struct OverloadCache {
  std::mutex lock;
  std::optional<Instant> last_check;
  bool overloaded = false;
};

// Never freed, so calls during static destruction still find a live mutex.
OverloadCache& cache() {
  static OverloadCache* c = new OverloadCache;
  return *c;
}

int processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

}  // namespace

bool machine_overloaded(Instant now) {
  OverloadCache& c = cache();
  std::lock_guard guard(c.lock);
  // The cast truncates to whole seconds: 4.9 s keeps the cached answer, 5 s rereads it.
  if (!c.last_check || std::chrono::duration_cast<std::chrono::seconds>(now - *c.last_check).count() > 4) {
    double load = 0;
    bool read = getloadavg(&load, 1) == 1;
    c.overloaded = read && load >= double(processor_count());
    c.last_check = now;
  }
  return c.overloaded;
}

}  // namespace zarn
