/*
 * Scans a folder for names made of the prefix and a process id, probes each id, and removes the
 * entries whose process is gone. Failures are ignored throughout.
 */
#include "zarn-base/src/stale_partials.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <vector>

#include "zarn-base/src/remove_tree.h"

namespace zarn {

void remove_stale_partials(const std::filesystem::path& dir, std::string_view prefix) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  const pid_t own = ::getpid();
  // Collected first, so the folder isn't changed while readdir walks it.
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.size() <= prefix.size() || !name.starts_with(prefix)) continue;
    const std::string_view digits = name.substr(prefix.size());
    pid_t pid = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // The end test rejects "12x". Zero and negative ids must not reach kill, where they address
    // process groups.
    if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0 || pid == own) continue;
    // Signal 0 only probes. EPERM means the process exists, so ESRCH alone marks an entry stale.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    stale.emplace_back(name);
  }
  ::closedir(d);
  // Removed without following links: a link planted at such a name costs only the link.
  for (const std::string& name : stale) (void)remove_tree(dir / name);
}

}  // namespace zarn
