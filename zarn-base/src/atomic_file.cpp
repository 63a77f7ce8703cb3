#include "zarn-base/src/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

namespace zarn {

namespace {
std::string errno_text() { return std::strerror(errno); }

// A writer killed between its create and its rename leaves "<name>.partial-<pid>" behind.
// Such a file of this target is removed once no process of that id runs any more; one whose
// id runs again (a writer at work, or a reused id) is left for a later write.
void remove_stale_partials(const std::filesystem::path& path) {
  const std::string prefix = path.filename().string() + ".partial-";
  const std::filesystem::path dir = path.parent_path().empty() ? "." : path.parent_path();
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const pid_t own = ::getpid();
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = name.substr(prefix.size());
    pid_t pid = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0 || pid == own) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    // Only the name is removed: a link planted there is not followed.
    (void)::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}
}  // namespace

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  remove_stale_partials(path);
  std::filesystem::path partial = path;
  partial += ".partial-" + std::to_string(::getpid());
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return error("couldn't create " + partial.string() + ": " + errno_text());
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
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
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

}  // namespace zarn
