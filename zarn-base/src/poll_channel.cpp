#include "zarn-base/src/poll_channel.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "zarn-base/src/os_error.h"

namespace zarn {

Result<WakeFd> WakeFd::make() {
  int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return error(os_error_text(errno));
  return WakeFd(fd);
}

WakeFd::~WakeFd() {
  if (fd_ >= 0) ::close(fd_);
}

void WakeFd::notify() const {
  uint64_t one = 1;
  // A full counter is already readable, so a failed write loses nothing.
  [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}

void WakeFd::drain() const {
  uint64_t count;
  [[maybe_unused]] ssize_t n = ::read(fd_, &count, sizeof count);
}

}  // namespace zarn
