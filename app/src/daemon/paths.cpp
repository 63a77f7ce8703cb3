#include "app/src/daemon/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zarn-base/src/os_error.h"

namespace vantorell {
namespace fs = std::filesystem;
namespace {

std::vector<std::string> components(const fs::path& p) {
  std::vector<std::string> out;
  const std::string& s = p.native();
  if (!s.empty() && s[0] == '/') out.push_back("/");
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('/', start);
    if (end == std::string::npos) end = s.size();
    std::string part = s.substr(start, end - start);
    // "." only counts at the front; empty parts come from repeated or trailing slashes.
    if (!part.empty() && !(part == "." && !out.empty())) out.push_back(part);
    start = end + 1;
  }
  return out;
}

}  // namespace

const char* env_value(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

fs::path home_dir() {
  if (const char* home = env_value("HOME")) return fs::path(home);
  if (const char* profile = env_value("USERPROFILE")) return fs::path(profile);
  return fs::path(".");
}

fs::path state_dir() {
  if (const char* dir = env_value("VANTORELL_HOME")) return fs::path(dir);
  return home_dir() / ".vantorell";
}

zarn::Status make_private_dirs(const fs::path& dir) {
  std::string so_far;
  for (auto& part : components(dir)) {
    if (part == "/") {
      so_far.assign(1, '/');  // not = "/": g++ 12 warns falsely (-Wrestrict) on that form here
      continue;
    }
    if (!so_far.empty() && so_far.back() != '/') so_far += '/';
    so_far += part;
    if (mkdir(so_far.c_str(), 0700) != 0 && errno != EEXIST) return zarn::error(zarn::os_error_text(errno));
  }
  // The directory itself, when it was there before and others may enter it, is made private
  // too: its programs and socket must not be anyone else's to replace. Parents it did not make
  // (the home directory, say) are left as they are.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return zarn::error(zarn::os_error_text(errno));
  struct stat st {};
  int failed = fstat(fd, &st) != 0 ? errno : 0;
  if (!failed && (st.st_mode & 077) != 0 && st.st_uid == getuid() && fchmod(fd, 0700) != 0) failed = errno;
  ::close(fd);
  if (failed) return zarn::error(zarn::os_error_text(failed));
  return {};
}

bool same_path(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

bool path_less(const fs::path& a, const fs::path& b) { return components(a) < components(b); }

}  // namespace vantorell
