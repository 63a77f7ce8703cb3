/*
 * Finds vantorell programs on this machine, asks them for their version and picks one to run.
 * discover_daemon lists the shipped, managed and npm places in that order, drops unusable paths
 * and duplicates, and probes the rest on parallel threads. choose_daemon depends on the resulting
 * order, since a later entry can win a tie. The PATH helpers build the values used for searching
 * and running, and copy_to_state_bin installs a file without exposing a half-written one.
 */
#include "app/src/daemon/discovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "zarn-base/src/os_error.h"
#include "zarn-base/src/stale_partials.h"
#include "zarn-base/src/unicode_text.h"
#include "app/src/daemon/paths.h"
#include "app/src/protocol/framing.h"

namespace vantorell {
namespace fs = std::filesystem;
namespace {

// Empty entries are kept: "a::b" gives "a", "" and "b". An empty value gives one empty entry, so
// the result has at least one.
std::vector<std::string> split_path_list(std::string_view value) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = value.find(':', start);
    out.emplace_back(value.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

std::string join_path_list(const std::vector<std::string>& entries) {
  std::string out;
  // Nothing is escaped, so an entry with a colon would read back as two; callers check a directory
  // for one before adding it.
  for (size_t i = 0; i < entries.size(); ++i) out += (i ? ":" : "") + entries[i];
  return out;
}

fs::path expand_home(std::string_view entry, const fs::path& home) {
  if (entry.substr(0, 2) == "~/") return home / std::string(entry.substr(2));
  return fs::path(std::string(entry));
}

std::optional<std::string> env_utf8(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !zarn::utf8_valid(v)) return std::nullopt;
  return std::string(v);
}

bool regular_file_at(const fs::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string trim(std::string_view s) {
  const char* ws = " \t\n\r\f\v";
  size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(ws);
  return std::string(s.substr(a, b - a + 1));
}

}  // namespace

// The shell runs as a login shell, so its profile files shape the PATH it prints. Without usable
// output, the common directories are appended behind the entries of the inherited PATH.
std::string login_shell_path(const zarn::ChildLimits& limits) {
  std::string base = env_utf8("PATH").value_or("");
  std::string shell = env_utf8("SHELL").value_or("/bin/zsh");
  // A bare name is looked up in the absolute entries of $PATH, as a shell is found when
  // started by name; a relative path would name a file of the working directory and is not run.
  fs::path program = shell;
  // A name that isn't found becomes an empty path, which isn't absolute, so no shell is run and
  // the fallback below applies.
  if (shell.find('/') == std::string::npos) program = zarn::find_program(shell, zarn::process_search_path()).value_or(fs::path());
  zarn::ChildCommand command{program, {"-l", "-c", "printf %s \"$PATH\""}, std::nullopt};
  if (auto out = program.is_absolute() ? zarn::run_for_output(command, limits) : std::nullopt) {
    std::string trimmed = trim(*out);
    if (!trimmed.empty()) return trimmed;
  }
  std::vector<std::string> entries = split_path_list(base);
  fs::path home = home_dir();
  for (auto dir : COMMON_BIN_DIRS) {
    std::string expanded = expand_home(dir, home).string();
    // A directory with a colon can't be written in a PATH, so the inherited value is returned
    // without additions.
    if (expanded.find(':') != std::string::npos) return base;
    entries.push_back(expanded);
  }
  return join_path_list(entries);
}

// For /opt/x/bin/vantorell, "/usr/bin:/bin" becomes "/opt/x/bin:/usr/bin:/bin", so the program
// also finds what is installed beside it, such as node under nvm. A directory already listed, at
// whatever position, leaves the value unchanged.
std::string path_for_program(const fs::path& program, std::string_view path_value) {
  fs::path dir = program.parent_path();
  if (dir.empty()) return std::string(path_value);
  for (auto& entry : split_path_list(path_value))
    if (!entry.empty() && same_path(entry, dir)) return std::string(path_value);
  if (dir.string().find(':') != std::string::npos) return std::string(path_value);
  std::vector<std::string> entries{dir.string()};
  for (auto& entry : split_path_list(path_value)) entries.push_back(entry);
  return join_path_list(entries);
}

std::optional<SemVer> probe_cli_version(const fs::path& program, std::string_view path_value, const zarn::ChildLimits& limits) {
  auto out = zarn::run_for_output(zarn::ChildCommand{program, {"--version"}, std::string(path_value)}, limits);
  if (!out) return std::nullopt;
  const char* ws = " \t\n\r\f\v";
  size_t end = out->find_last_not_of(ws);
  if (end == std::string::npos) return std::nullopt;
  // The version is the last word of the output. For "vantorell v1.2.3" and a newline, end is 15
  // and begin is 9, so the word is the 6 characters from 10, and its "v" is removed below. A
  // single word starts at 0.
  size_t begin = out->find_last_of(ws, end);
  std::string_view word = std::string_view(*out).substr(begin == std::string::npos ? 0 : begin + 1,
                                                        end - (begin == std::string::npos ? 0 : begin + 1) + 1);
  if (!word.empty() && word[0] == 'v') word.remove_prefix(1);
  return parse_semver(word);
}

std::optional<fs::path> shipped_daemon_path_for(const fs::path& executable) {
  fs::path dir = executable.parent_path();
  if (dir.empty()) return std::nullopt;
  for (fs::path candidate : {dir / "../Resources/bin" / "vantorell", dir / "vantorell"})
    if (regular_file_at(candidate)) return candidate;
  return std::nullopt;
}

std::optional<fs::path> shipped_daemon_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return shipped_daemon_path_for(exe);
}

std::vector<fs::path> list_tool_bins(const fs::path& dir, const fs::path& suffix) {
  std::vector<fs::path> out;
  // A missing directory sets ec and gives an empty list. Whether the suffixed paths exist is left
  // to discover_daemon to check.
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) out.push_back(it->path() / suffix);
  // Directory order is unspecified; sorting keeps the candidate order, and with it the choice on
  // ties, the same between runs.
  std::sort(out.begin(), out.end(), path_less);
  return out;
}

std::vector<DaemonCandidate> discover_daemon(const std::optional<fs::path>& shipped, std::string_view search_path,
                                             const fs::path& state_dir, const fs::path& home,
                                             const zarn::ChildLimits& limits) {
  std::vector<fs::path> search_dirs;
  for (auto& entry : split_path_list(search_path)) search_dirs.emplace_back(entry);
  for (auto dir : COMMON_BIN_DIRS) search_dirs.push_back(expand_home(dir, home));
  for (auto dir : PNPM_DIRS) search_dirs.push_back(expand_home(dir, home));
  for (auto& p : list_tool_bins(home / ".nvm/versions/node", "bin")) search_dirs.push_back(p);
  for (auto& p : list_tool_bins(home / ".local/share/fnm/node-versions", "installation/bin")) search_dirs.push_back(p);
  for (auto& p : list_tool_bins(home / "Library/Application Support/fnm/node-versions", "installation/bin"))
    search_dirs.push_back(p);

  std::vector<DaemonCandidate> paths;
  if (shipped) paths.push_back({*shipped, std::nullopt, DaemonKind::Shipped});
  std::vector<fs::path> managed;
  std::error_code ec;
  fs::directory_iterator it(state_dir / "daemon", ec), end;
  for (; !ec && it != end; it.increment(ec))
    if (parse_semver(it->path().filename().string())) managed.push_back(it->path() / "vantorell");
  std::sort(managed.begin(), managed.end(), path_less);
  for (auto& m : managed) paths.push_back({m, std::nullopt, DaemonKind::Managed});
  for (auto& dir : search_dirs) paths.push_back({dir / "vantorell", std::nullopt, DaemonKind::Npm});

  std::vector<DaemonCandidate> kept;
  std::set<fs::path> seen;
  for (auto& c : paths) {
    // Only absolute places: an empty or relative PATH entry (or a home of ".") would name
    // a program in whatever the working directory is, and every candidate gets run.
    if (!c.path.is_absolute() || !regular_file_at(c.path)) continue;
    std::error_code cec;
    fs::path canonical = fs::canonical(c.path, cec);
    if (cec) canonical = c.path;
    // Links to one program share a canonical path, so the first place listed wins and its kind is
    // kept. The candidate keeps the path it was found at, from which path_for_program takes the
    // directory.
    if (!seen.insert(canonical).second) continue;
    kept.push_back(c);
  }

  std::string search(search_path);
  // One slot per candidate, sized before the threads start. A probe writes its own slot, and the
  // results are read after the joins, so no lock is needed.
  std::vector<std::optional<SemVer>> versions(kept.size());
  std::vector<std::thread> probes;
  for (size_t i = 0; i < kept.size(); ++i) {
    auto probe = [&, i] { versions[i] = probe_cli_version(kept[i].path, path_for_program(kept[i].path, search), limits); };
    try {
      probes.emplace_back(probe);
    } catch (const std::system_error&) {
      probe();  // no thread to spare: probe on this one
    }
  }
  for (auto& t : probes) t.join();
  for (size_t i = 0; i < kept.size(); ++i) kept[i].version = versions[i];
  return kept;
}

// Takes the highest version not below MIN_DAEMON_VERSION. On equal versions the greater DaemonKind
// wins, and within one kind the later candidate: of two npm copies at 1.4.0, the second.
// Candidates without a version are passed over.
std::optional<DaemonCandidate> choose_daemon(std::vector<DaemonCandidate> candidates) {
  std::optional<size_t> best;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const DaemonCandidate& c = candidates[i];
    if (!c.version || compare_semver(*c.version, MIN_DAEMON_VERSION) < 0) continue;
    if (best) {
      const DaemonCandidate& b = candidates[*best];
      auto order = compare_semver(*c.version, *b.version);
      // Later candidates win ties, hence ">=" on the kind.
      if (order < 0 || (order == 0 && c.kind < b.kind)) continue;
    }
    best = i;
  }
  if (best) return std::move(candidates[*best]);
  // Nothing qualified: the shipped daemon is returned even when its version is unknown or too low,
  // so the result may have no version.
  for (auto& c : candidates)
    if (c.kind == DaemonKind::Shipped) return std::move(c);
  return std::nullopt;
}

zarn::Result<fs::path> copy_to_state_bin(const fs::path& file, const fs::path& state_dir) {
  std::string name = file.filename().empty() ? std::string("vantorell") : file.filename().string();
  fs::path bin = state_dir / "bin";
  fs::path target = bin / name;
  struct stat a {}, b {};
  // Equal sizes are the cheap first test, then the bytes decide. An identical target is returned
  // untouched; one of equal size that can't be read is an error.
  if (stat(file.c_str(), &a) == 0 && stat(target.c_str(), &b) == 0 && a.st_size == b.st_size) {
    auto read_all = [](const fs::path& p) -> std::optional<std::string> {
      std::ifstream in(p, std::ios::binary);
      if (!in) return std::nullopt;
      std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (in.bad()) return std::nullopt;
      return s;
    };
    auto x = read_all(file), y = read_all(target);
    if (!x) return zarn::error("couldn't read " + file.string());
    if (!y) return zarn::error("couldn't read " + target.string());
    if (*x == *y) return target;
  }
  if (auto made = make_private_dirs(bin); !made.ok()) return zarn::error(made.error());
  const std::string prefix = "." + name + ".partial-";
  zarn::remove_stale_partials(bin, prefix);
  // The process id keeps two running processes off each other's partial file. It lies beside the
  // target, so the rename stays on one file system.
  fs::path partial = bin / (prefix + std::to_string(getpid()));
  // Made anew: a copy over what stands there would write through a link planted at the name.
  ::unlink(partial.c_str());
  std::error_code ec;
  fs::copy_file(file, partial, fs::copy_options::overwrite_existing, ec);
  if (ec) return zarn::error(zarn::os_error_text(ec.value()));
  fs::permissions(partial, static_cast<fs::perms>(0755), fs::perm_options::replace, ec);
  if (ec) return zarn::error(zarn::os_error_text(ec.value()));
  // Contents and mode are complete by now, so the target name doesn't show a half-made file. The
  // rename replaces the old file in one step, a process running the old one keeps it, and a
  // failure before this leaves the target as it was.
  fs::rename(partial, target, ec);
  if (ec) return zarn::error(zarn::os_error_text(ec.value()));
  return target;
}

}  // namespace vantorell
