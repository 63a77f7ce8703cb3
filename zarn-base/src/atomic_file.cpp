/*
 * Replaces a file's whole content through a sibling partial file, so a reader of the target sees
 * the old bytes or the new ones. Control runs in a fixed order: clear leftovers, write, flush,
 * close, rename, flush the directory. A failure up to the rename unlinks the partial and returns
 * an error, leaving the target as it was.
 */
#include "zarn-base/src/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "zarn-base/src/stale_partials.h"

namespace zarn {

namespace {
std::string errno_text() { return std::strerror(errno); }
}  // namespace

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  remove_stale_partials(path.parent_path(), path.filename().string() + ".partial-");
  std::filesystem::path partial = path;
  partial += ".partial-" + std::to_string(::getpid());
  // The rename carries this 0600 mode over to the target, whatever mode the old file had.
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return error("couldn't create " + partial.string() + ": " + errno_text());
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Taken before close and unlink, which can overwrite errno.
      std::string why = errno_text();
      ::close(fd);
      ::unlink(partial.c_str());
      return error("couldn't write " + partial.string() + ": " + why);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Closed whether or not the flush worked.
  const int synced = ::fsync(fd) == 0 ? 0 : errno;
  const int closed = ::close(fd) == 0 ? 0 : errno;
  if (synced != 0 || closed != 0) {
    std::string why = std::strerror(synced != 0 ? synced : closed);
    ::unlink(partial.c_str());
    return error("couldn't flush " + partial.string() + ": " + why);
  }
  if (::rename(partial.c_str(), path.c_str()) != 0) {
    std::string why = errno_text();
    ::unlink(partial.c_str());
    return error("couldn't replace " + path.string() + ": " + why);
  }
  // The rename itself must reach the disk too.
  std::filesystem::path dir = path.parent_path().empty() ? "." : path.parent_path();
  // Best effort: the target is already replaced, so a failure here is not reported.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

}  // namespace zarn
