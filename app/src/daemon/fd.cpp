/*
 * Closes a descriptor at most once by clearing the field before the system call.
 */
#include "app/src/daemon/fd.h"

#include <unistd.h>

#include <cerrno>

namespace vantorell {

void Fd::reset() { (void)close(); }

int Fd::close() {
  if (fd_ < 0) return 0;
  int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? 0 : errno;
}

}  // namespace vantorell
