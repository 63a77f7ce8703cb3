/*
 * Collects the system's font files by walking the font directories and then adding what fc-list
 * reports, each file once by its normalised path. Callers search the result by keys made from
 * lower-cased file names. The monospace family comes from a separate fc-match run. Both answers
 * are computed once per process and kept in function-local statics, which the background start
 * fills early and later callers share.
 */
#include "zarn/src/text/font_discovery.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <mutex>
#include <unordered_set>

#include "zarn-base/src/child_process.h"
#include "zarn-base/src/log.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/text/lower_case.h"

namespace zarn {

namespace {

// Splits at '/', dropping empty and '.' components except a leading '.'.
std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  size_t i = 0;
  bool first = true;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view c = p.substr(i, j - i);
    // "./a" keeps its leading dot, while "a/./b" becomes a, b. In "/./a" the empty first component
    // clears `first`, so that dot is dropped.
    if (!c.empty() && (c != "." || (first && i == 0))) out.push_back(c);
    first = false;
    i = j + 1;
  }
  return out;
}

// Adds a slash only where one is missing; an empty `dir` leaves the name relative.
std::string join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

// Runs a fontconfig program found through PATH; its standard output when it exits with
// status 0 within the limit.
std::optional<std::string> run_font_program(std::string_view name, std::vector<std::string> args,
                                            std::chrono::milliseconds limit) {
  auto program = find_program(name, process_search_path());
  if (!program) return std::nullopt;
  ChildLimits limits;
  limits.limit = limit;
  // A machine with every font package installed lists a few hundred kilobytes.
  limits.max_output = size_t{64} << 20;
  ChildRun run = run_child(ChildCommand{*program, std::move(args), std::nullopt}, limits);
  if (run.outcome == ChildOutcome::TimedOut)
    log(std::string(name) + " did not finish within " + std::to_string(limit.count()) + " ms, going on without it");
  if (!run.succeeded()) return std::nullopt;
  return std::move(run.output);
}

// The key is computed first, so files without a font extension never enter `seen`. The first
// spelling of a path is the one kept.
void add_file(std::vector<SystemFontFile>& out, std::unordered_set<std::string>& seen, const std::string& path) {
  auto key = font_file_key(path);
  if (!key) return;
  if (!seen.insert(path_identity(path)).second) return;
  out.push_back(SystemFontFile{std::move(*key), path});
}

}  // namespace

// Works on the text alone: "/a//b/./c" becomes "/a/b/c", but ".." is kept and links are not
// resolved, so two names for one file through a link stay distinct.
std::string path_identity(std::string_view path) {
  std::string out;
  if (!path.empty() && path[0] == '/') out.push_back('/');
  bool first = true;
  for (std::string_view c : components(path)) {
    if (!first) out.push_back('/');
    out.append(c);
    first = false;
  }
  return out;
}

bool path_less(std::string_view a, std::string_view b) {
  bool ra = !a.empty() && a[0] == '/', rb = !b.empty() && b[0] == '/';
  if (ra != rb) return ra > rb;  // a rooted path sorts before a relative one
  // Comparing by component puts "/a/b" before "/a-b/c", which plain byte order would reverse
  // because '-' sorts before '/'.
  auto ca = components(a), cb = components(b);
  return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end());
}

FontDirsEnv font_dirs_env_from_process() {
  auto get = [](const char* n) -> std::optional<std::string> {
    const char* v = std::getenv(n);
    if (!v) return std::nullopt;
    return std::string(v);
  };
  return FontDirsEnv{get("HOME"), get("XDG_DATA_HOME"), get("XDG_DATA_DIRS")};
}

std::vector<std::string> font_start_dirs(const FontDirsEnv& env) {
  std::vector<std::string> dirs;
  if (env.xdg_data_home) {
    dirs.push_back(join(*env.xdg_data_home, "fonts"));
  } else if (env.home) {
    dirs.push_back(join(join(*env.home, ".local/share"), "fonts"));
  }
  if (env.home) dirs.push_back(join(*env.home, ".fonts"));
  std::string system = "/usr/local/share:/usr/share";
  // A value that is not valid UTF-8 leaves the defaults in place, while one set but empty replaces
  // them and gives no system directories.
  if (env.xdg_data_dirs && zarn::utf8_valid(*env.xdg_data_dirs)) system = *env.xdg_data_dirs;
  size_t i = 0;
  while (i <= system.size()) {
    size_t j = system.find(':', i);
    if (j == std::string::npos) j = system.size();
    // Empty entries, as from "a::b", are skipped.
    if (j > i) dirs.push_back(join(system.substr(i, j - i), "fonts"));
    i = j + 1;
  }
  return dirs;
}

std::optional<std::string> font_file_key(std::string_view path) {
  auto comps = components(path);
  if (comps.empty()) return std::nullopt;
  std::string_view last = comps.back();
  if (last == ".." || last == ".") return std::nullopt;
  std::string lower = unicode_lower(last);
  // Guards the subtraction on the next line from wrapping for short names.
  if (lower.size() < 4) return std::nullopt;
  std::string_view ext = std::string_view(lower).substr(lower.size() - 4);
  if (ext != ".ttf" && ext != ".otf" && ext != ".ttc" && ext != ".otc") return std::nullopt;
  std::string key;
  // Spaces and dots go, but the extension's letters stay: "My Font.TTF" becomes "myfontttf".
  // Search keys have to be written in the same form to match.
  for (char c : lower) {
    if (c != ' ' && c != '.') key.push_back(c);
  }
  return key;
}

std::vector<SystemFontFile> discover_font_files(const FontDirsEnv& env, std::chrono::milliseconds limit) {
  std::vector<SystemFontFile> out;
  std::unordered_set<std::string> seen_files;
  std::unordered_set<std::string> visited;
  // Used as a stack, so the directory pushed last is read first, and the system directories come
  // before those of the user.
  std::vector<std::string> stack = font_start_dirs(env);
  while (!stack.empty()) {
    std::string dir = std::move(stack.back());
    stack.pop_back();
    // Bounds the walk. Once more than 4096 directories are recorded, the rest of the stack is
    // emptied without opening any. The limit matters for links back to a parent, as each round
    // gives a longer path that `visited` does not recognise.
    if (visited.size() > 4096) continue;
    if (!visited.insert(path_identity(dir)).second) continue;
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    while (dirent* e = readdir(d)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string path = join(dir, name);
      struct stat st {};
      // stat follows links, so a linked directory is entered like a real one.
      if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        stack.push_back(std::move(path));
      } else {
        add_file(out, seen_files, path);
      }
    }
    closedir(d);
  }
  if (auto listed = run_font_program("fc-list", {"--format=%{file}\n"}, limit)) {
    // The round trip through UTF-16 replaces malformed bytes with U+FFFD, so the text split below
    // is valid UTF-8. The output limit of 64 MiB keeps the length within int32_t.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(listed->data(), int32_t(listed->size())));
    std::string text;
    u.toUTF8String(text);
    size_t i = 0;
    while (i < text.size()) {
      size_t j = text.find('\n', i);
      if (j == std::string::npos) j = text.size();
      add_file(out, seen_files, text.substr(i, j - i));
      i = j + 1;
    }
  }
  return out;
}

const std::vector<SystemFontFile>& discover_system_font_files() {
  // Initialised by the first caller while concurrent ones wait for it; fonts installed later are
  // not seen by this process.
  static const std::vector<SystemFontFile> files = discover_font_files(font_dirs_env_from_process(), kFontProgramLimit);
  return files;
}

std::vector<std::string> find_font_files(std::span<const SystemFontFile> files, std::span<const std::string_view> keys) {
  std::vector<std::pair<size_t, const std::string*>> found;
  if (keys.empty()) return {};
  for (const SystemFontFile& f : files) {
    for (size_t i = 0; i < keys.size(); ++i) {
      // A file counts once, under the earliest key it contains. With keys "mono" and "sans",
      // "asansmonottf" ranks under "mono" even though "sans" occurs sooner in its name.
      if (f.key.find(keys[i]) != std::string::npos) {
        found.emplace_back(i, &f.path);
        break;
      }
    }
  }
  // Key order comes first, then path order, so the result does not depend on the order in which
  // directories were read.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return path_less(*a.second, *b.second);
  });
  std::vector<std::string> out;
  out.reserve(found.size());
  for (const auto& f : found) out.push_back(*f.second);
  return out;
}

std::vector<std::string> find_system_font_files(std::span<const std::string_view> keys) {
  return find_font_files(discover_system_font_files(), keys);
}

std::optional<MonospaceMatch> match_monospace(std::chrono::milliseconds limit) {
  auto out = run_font_program("fc-match", {"--format=%{family[0]}\n%{file}", "monospace"}, limit);
  if (!out || !zarn::utf8_valid(*out)) return std::nullopt;
  size_t nl = out->find('\n');
  // Both parts must be present: "Mono A\n/f/a.ttf" has its newline at 6 and splits there, while an
  // empty family or nothing after the newline gives no match.
  if (nl == std::string::npos || nl == 0 || nl + 1 >= out->size()) return std::nullopt;
  std::string rest = out->substr(nl + 1);
  auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t a = 0, b = rest.size();
  while (a < b && is_ws(rest[a])) ++a;
  while (b > a && is_ws(rest[b - 1])) --b;
  return MonospaceMatch{out->substr(0, nl), rest.substr(a, b - a)};
}

const std::optional<MonospaceMatch>& system_monospace_match() {
  // A failed match is kept as well, so fc-match is not run again after a timeout.
  static const std::optional<MonospaceMatch> match = match_monospace(kFontProgramLimit);
  return match;
}

// Returns without waiting, and later calls do nothing. A caller that needs an answer early blocks
// on the static being filled instead of starting a second search.
void system_font_discovery_start() {
  static std::once_flag once;
  // Joined at exit by the futures' end, so no worker outlives the answers it fills.
  static std::future<void> files;
  static std::future<void> match;
  std::call_once(once, [] {
    // Side by side: the text context waits for the files to load its families, and the first
    // build that lays out monospace text would otherwise run fc-match itself after them.
    files = std::async(std::launch::async, [] { (void)discover_system_font_files(); });
    match = std::async(std::launch::async, [] { (void)system_monospace_match(); });
  });
}

}  // namespace zarn
