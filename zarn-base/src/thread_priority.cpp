/*
 * Raises the nice value of the calling thread alone by passing its thread id.
 */
#include "zarn-base/src/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zarn {

void lower_current_thread_priority(int by) {
  // -1 is also a valid nice value, so only errno, cleared first, tells a failure.
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  if (errno == 0) (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), std::min(now + by, 19));
}

}  // namespace zarn
