/*
 * Reads the home and state directories from the environment on each call, and compares paths
 * through one shared splitter so that equality and order agree.
 */
#include "app/src/daemon/paths.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "zarn-base/src/private_dir.h"

namespace vantorell {
namespace fs = std::filesystem;
namespace {

// Works on the text alone: "/a//b/./" gives "/", "a", "b", and "./a" gives ".", "a". A ".." stays
// a component and links are not resolved.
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

zarn::Status make_private_dirs(const fs::path& dir) { return zarn::make_private_dirs(dir.native()); }

bool same_path(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

// Splitting first puts "/a/b" before "/a-b", since "a" is a prefix of "a-b"; as whole strings they
// would sort the other way, because '-' is below '/'.
bool path_less(const fs::path& a, const fs::path& b) { return components(a) < components(b); }

}  // namespace vantorell
