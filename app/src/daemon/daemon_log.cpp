#include "app/src/daemon/daemon_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "zarn-base/src/log.h"
#include "zarn-base/src/os_error.h"

namespace vantorell {
namespace {

namespace fs = std::filesystem;

// What stands at the path instead of a regular file, for the log line.
std::string odd_kind(const fs::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "something else";
  if (S_ISLNK(st.st_mode)) return "a link";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  return "something else";
}

// Non-blocking, so that a FIFO without a reader fails at once instead of holding the events
// thread; no link is followed, so the daemon's output never lands where a link points.
int open_log(const fs::path& path) {
  return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
}

bool regular(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The daemon gets the file's description as it is: blocking writes, as any log.
Fd as_log(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return Fd(fd);
}

}  // namespace

zarn::Result<Fd> open_daemon_log(const fs::path& state_dir) {
  const fs::path path = state_dir / "daemon.log";
  int fd = open_log(path);
  if (fd >= 0 && regular(fd)) return as_log(fd);
  const int failed = fd < 0 ? errno : 0;
  if (fd >= 0) close(fd);
  // ELOOP: a link; ENXIO: a FIFO or socket nobody reads; EISDIR: a directory. Other failures
  // (no room, no permission) are the start's to report.
  if (fd < 0 && failed != ELOOP && failed != ENXIO && failed != EISDIR && failed != EWOULDBLOCK)
    return zarn::error(zarn::os_error_text(failed));
  const std::string kind = odd_kind(path);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  fs::path aside = path;
  aside += ".moved-" + std::to_string(seconds.count());
  if (rename(path.c_str(), aside.c_str()) != 0) return zarn::error(zarn::os_error_text(errno));
  zarn::log_line("vantorell-connect", path.string() + " was " + kind + ", not a file; moved it to " + aside.string() +
                                          " and started a fresh log");
  fd = open_log(path);
  if (fd < 0) return zarn::error(zarn::os_error_text(errno));
  if (!regular(fd)) {
    // Something raced in between: give up on this start rather than write into it.
    close(fd);
    return zarn::error(path.string() + " is not a regular file");
  }
  return as_log(fd);
}

}  // namespace vantorell
