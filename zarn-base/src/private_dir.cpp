#include "zarn-base/src/private_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "zarn-base/src/os_error.h"

namespace zarn {

zarn::Status make_missing_dirs_private(const std::string& dir) {
  if (dir.empty()) return zarn::error(zarn::os_error_text(ENOENT));
  // Every prefix that ends before a slash, then the whole path; repeated slashes give
  // prefixes that exist already.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i != dir.size() && dir[i] != '/') continue;
    if (dir[i - 1] == '/') continue;
    const std::string part = dir.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return zarn::error(zarn::os_error_text(errno));
  }
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return zarn::error(zarn::os_error_text(errno));
  if (!S_ISDIR(st.st_mode)) return zarn::error(zarn::os_error_text(ENOTDIR));
  return {};
}

zarn::Status make_private_dirs(const std::string& dir) {
  if (auto made = make_missing_dirs_private(dir); !made) return made;
  // Checked through an open descriptor, so that what is checked is what gets its mode changed.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return zarn::error(zarn::os_error_text(errno));
  struct stat st {};
  int failed = fstat(fd, &st) != 0 ? errno : 0;
  const bool foreign = !failed && st.st_uid != getuid();
  if (!failed && !foreign && (st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) failed = errno;
  ::close(fd);
  if (foreign) return zarn::error("owned by another user");
  if (failed) return zarn::error(zarn::os_error_text(failed));
  return {};
}

}  // namespace zarn
