#include "zarn-base/src/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "zarn-base/src/os_error.h"

namespace zarn {
namespace {

// Removes `name` in the folder `dir`; the first error number, or 0.
int remove_at(int dir, const char* name) {
  struct stat st {};
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISDIR(st.st_mode)) return unlinkat(dir, name, 0) == 0 || errno == ENOENT ? 0 : errno;
  // O_NOFOLLOW: a folder swapped for a link after the check is not entered.
  int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* d = fdopendir(fd);
  if (!d) {
    int err = errno;
    close(fd);
    return err;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
  }
  int first = 0;
  for (const std::string& n : names) {
    int err = remove_at(dirfd(d), n.c_str());
    if (!first) first = err;
  }
  closedir(d);
  if (unlinkat(dir, name, AT_REMOVEDIR) != 0 && errno != ENOENT && !first) first = errno;
  return first;
}

}  // namespace

Status remove_tree(const std::filesystem::path& path) {
  if (path.empty()) return error(os_error_text(ENOENT));
  int err = remove_at(AT_FDCWD, path.c_str());
  if (err) return error(os_error_text(err));
  return {};
}

}  // namespace zarn
