#include "zarn/src/text/font_discovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "zarn-base/src/log.h"
#include "zarn-base/src/unicode_text.h"

extern char** environ;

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
    if (!c.empty() && (c != "." || (first && i == 0))) out.push_back(c);
    first = false;
    i = j + 1;
  }
  return out;
}

std::string join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

std::string to_utf8_lossy_lower(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

void add_file(std::vector<SystemFontFile>& out, std::unordered_set<std::string>& seen, const std::string& path) {
  auto key = font_file_key(path);
  if (!key) return;
  if (!seen.insert(path_identity(path)).second) return;
  out.push_back(SystemFontFile{std::move(*key), path});
}

}  // namespace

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
  if (env.xdg_data_dirs && zarn::utf8_valid(*env.xdg_data_dirs)) system = *env.xdg_data_dirs;
  size_t i = 0;
  while (i <= system.size()) {
    size_t j = system.find(':', i);
    if (j == std::string::npos) j = system.size();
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
  std::string lower = to_utf8_lossy_lower(last);
  if (lower.size() < 4) return std::nullopt;
  std::string_view ext = std::string_view(lower).substr(lower.size() - 4);
  if (ext != ".ttf" && ext != ".otf" && ext != ".ttc" && ext != ".otc") return std::nullopt;
  std::string key;
  for (char c : lower) {
    if (c != ' ' && c != '.') key.push_back(c);
  }
  return key;
}

std::optional<std::string> run_program(const std::string& program, const std::vector<std::string>& args,
                                       std::chrono::milliseconds limit) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return std::nullopt;
  }
  std::string data;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool timed_out = false;
  char buf[65536];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    int r = poll(&p, 1, int(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      timed_out = true;
      break;
    }
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, size_t(n));
  }
  close(out[0]);
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) {
    log(program + " did not finish within " + std::to_string(limit.count()) + " ms, going on without it");
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return data;
}

std::vector<SystemFontFile> discover_font_files(const FontDirsEnv& env, std::chrono::milliseconds limit) {
  std::vector<SystemFontFile> out;
  std::unordered_set<std::string> seen_files;
  std::unordered_set<std::string> visited;
  std::vector<std::string> stack = font_start_dirs(env);
  while (!stack.empty()) {
    std::string dir = std::move(stack.back());
    stack.pop_back();
    if (visited.size() > 4096) continue;
    if (!visited.insert(path_identity(dir)).second) continue;
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    while (dirent* e = readdir(d)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string path = join(dir, name);
      struct stat st {};
      if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        stack.push_back(std::move(path));
      } else {
        add_file(out, seen_files, path);
      }
    }
    closedir(d);
  }
  if (auto listed = run_program("fc-list", {"--format=%{file}\n"}, limit)) {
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
  static const std::vector<SystemFontFile> files = discover_font_files(font_dirs_env_from_process(), kFontProgramLimit);
  return files;
}

std::vector<std::string> find_font_files(std::span<const SystemFontFile> files, std::span<const std::string_view> keys) {
  std::vector<std::pair<size_t, const std::string*>> found;
  if (keys.empty()) return {};
  for (const SystemFontFile& f : files) {
    for (size_t i = 0; i < keys.size(); ++i) {
      if (f.key.find(keys[i]) != std::string::npos) {
        found.emplace_back(i, &f.path);
        break;
      }
    }
  }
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
  auto out = run_program("fc-match", {"--format=%{family[0]}\n%{file}", "monospace"}, limit);
  if (!out || !zarn::utf8_valid(*out)) return std::nullopt;
  size_t nl = out->find('\n');
  if (nl == std::string::npos || nl == 0 || nl + 1 >= out->size()) return std::nullopt;
  std::string rest = out->substr(nl + 1);
  auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t a = 0, b = rest.size();
  while (a < b && is_ws(rest[a])) ++a;
  while (b > a && is_ws(rest[b - 1])) --b;
  return MonospaceMatch{out->substr(0, nl), rest.substr(a, b - a)};
}

const std::optional<MonospaceMatch>& system_monospace_match() {
  static const std::optional<MonospaceMatch> match = match_monospace(kFontProgramLimit);
  return match;
}

}  // namespace zarn
