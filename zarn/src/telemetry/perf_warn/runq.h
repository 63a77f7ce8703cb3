#pragma once
// Whether the machine is overloaded: the one-minute load average is at least the number of
// processors this process may run on. Read at most every 4 seconds, process-wide.
#include "zarn-base/src/monotonic_clock.h"

namespace zarn {

bool machine_overloaded(Instant now);

}  // namespace zarn
