/*
 * Answers whether the machine is overloaded from one cached load reading, which a mutex shares
 * between calling threads.
 */
#include "zarn/src/telemetry/perf_warn/runq.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "zarn-base/src/parallelism.h"

namespace zarn {

namespace {

struct OverloadCache {
  std::mutex lock;
  std::optional<Instant> last_check;
  bool overloaded = false;
};

OverloadCache& cache() {
  static OverloadCache* c = new OverloadCache;
  return *c;
}

}  // namespace

bool machine_overloaded(Instant now) {
  OverloadCache& c = cache();
  std::lock_guard guard(c.lock);
  // Whole seconds are compared, so 4.9 s counts as 4 and the next reading waits for 5 s; a failed
  // reading counts as not overloaded.
  if (!c.last_check || std::chrono::duration_cast<std::chrono::seconds>(now - *c.last_check).count() > 4) {
    double load = 0;
    bool read = getloadavg(&load, 1) == 1;
    c.overloaded = read && load >= double(available_parallelism().value_or(1));
    c.last_check = now;
  }
  return c.overloaded;
}

}  // namespace zarn
