#include "zarn-base/src/file_read.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zarn-base/src/os_error.h"

namespace zarn {

FileRead read_regular_file(const std::string& path, uint64_t limit) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return os_error_text(errno);
  if (!S_ISREG(st.st_mode)) return std::string("not a regular file");
  if (uint64_t(st.st_size) > limit) return FileTooLarge{};
  // O_NONBLOCK: should the path have become a FIFO since the stat, opening must not wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return os_error_text(errno);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return std::string("not a regular file");
  }
  std::vector<uint8_t> bytes;
  bytes.resize(static_cast<size_t>(std::min<uint64_t>(uint64_t(opened.st_size), limit) + 1));
  size_t have = 0;
  // The file may grow after the stat: read until the end, but never past limit + 1 bytes.
  while (true) {
    if (have == bytes.size()) {
      if (have > limit) break;
      bytes.resize(static_cast<size_t>(std::min<uint64_t>(limit + 1, uint64_t(have) * 2 + 4096)));
    }
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return os_error_text(e);
    }
    if (n == 0) break;
    have += size_t(n);
  }
  ::close(fd);
  if (have > limit) return FileTooLarge{};
  bytes.resize(have);
  return bytes;
}

}  // namespace zarn
