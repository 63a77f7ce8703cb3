/*
 * Writes a small JSON file once per process that tells how long the launch took, and removes it at
 * exit. The time comes from the kernel's process start and uptime figures, or from the noted start
 * instant when those cannot be read. The file is written under a temporary name and renamed, so a
 * reader of the final name finds a complete line. One locked record holds the state and path
 * shared by the writer and the exit hook.
 */
#include "zarn/src/telemetry/perf_warn/ready_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "zarn-base/src/json_text.h"
#include "zarn-base/src/saturate.h"
#include "zarn/src/telemetry/otlp.h"

namespace zarn {

namespace {

// Moves from NotAttempted to Done as soon as an attempt begins, on to Written when the file is in
// place, and back to Done after the removal.
enum class ReadyState { NotAttempted, Done, Written };

struct ReadyFile {
  std::mutex lock;
  ReadyState state = ReadyState::NotAttempted;
  std::string path;
};

// Never destroyed: the exit hook runs while static objects are being torn down.
ReadyFile& ready() {
  static ReadyFile* r = new ReadyFile;
  return *r;
}

std::mutex g_start_lock;
std::optional<Instant> g_start;

std::optional<std::string> read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

// The number must fill the whole text: "12.5" is accepted, while "12x" and an empty text are not.
std::optional<double> parse_number(std::string_view s) {
  double v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// The pieces point into the given text, so that text must outlive them. Runs of blanks count as
// one separator and produce no empty pieces.
std::vector<std::string_view> split_blanks(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

uint64_t ms_of_seconds(double seconds) {
  // Whole seconds and the fraction are converted apart, and the rest below a millisecond is
  // dropped: 1.2345 s gives 1000 + 234 = 1234.
  double whole = std::floor(seconds);
  uint64_t nanos = saturate_cast<uint64_t>((seconds - whole) * 1e9);
  return saturate_cast<uint64_t>(whole) * 1000 + nanos / 1'000'000;
}

uint64_t ready_ms_now() {
  if (auto stat = read_text("/proc/self/stat")) {
    if (auto start = stat_start_ticks(*stat)) {
      if (auto uptime_text = read_text("/proc/uptime")) {
        auto fields = split_blanks(*uptime_text);
        if (!fields.empty()) {
          if (auto uptime = parse_number(fields[0])) {
            if (auto ms = ready_ms_from(*start, ::sysconf(_SC_CLK_TCK), *uptime)) return *ms;
          }
        }
      }
    }
  }
  // Reached when any of the kernel's figures is absent or unusable. Without a noted start, or with
  // one that is not in the past, the result is 0.
  std::optional<Instant> start = process_start();
  if (!start) return 0;
  Nanos d = monotonic_now() - *start;
  if (d.count() <= 0) return 0;
  return uint64_t(d.count() / 1'000'000'000) * 1000 + uint64_t(d.count() % 1'000'000'000) / 1'000'000;
}

std::string executable_bundle() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_filename()) return "zarn-app";
  // JSON text replaces invalid UTF-8 when it is written.
  return exe.filename().string();
}

bool write_whole(int fd, std::string_view bytes) {
  // A write may take only part of the bytes, so the loop continues with the rest, and an
  // interrupted call is repeated.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

bool make_dirs(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return true;
  // Missing parents are made first, by recursion that ends at an existing directory, at the root
  // or at a relative path's first part.
  if (dir.has_parent_path() && dir.parent_path() != dir && !make_dirs(dir.parent_path())) return false;
  // Another process may create the directory between the test and this call, so EEXIST is no
  // failure in itself. The second test is needed because the existing entry could be a plain file.
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return std::filesystem::is_directory(dir, ec);
  return false;
}

// Writes the temporary file and renames it into place. The temporary is created exclusively
// and never through a symlink: the directory may be shared with other users.
bool write_ready_file(const std::filesystem::path& dir, const std::string& name, const std::string& line) {
  if (!make_dirs(dir)) return false;
  // The temporary sits in the target directory because rename replaces a name atomically only
  // within one file system.
  std::filesystem::path tmp = dir / ("." + name + ".tmp");
  std::filesystem::path final_path = dir / name;
  // A leftover of an earlier process with the same id; unlink removes a symlink, not its target.
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = write_whole(fd, line);
  // close stands first in the expression so that the descriptor is released even after a failed
  // write; an error from close also counts as failure.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.c_str(), final_path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

void note_process_start(Instant at) {
  std::lock_guard guard(g_start_lock);
  // Only the first noted instant is kept; later calls change nothing.
  if (!g_start) g_start = at;
}

std::optional<Instant> process_start() {
  std::lock_guard guard(g_start_lock);
  return g_start;
}

std::optional<double> stat_start_ticks(std::string_view stat) {
  // The process name stands in parentheses and may itself hold blanks or ")", so the fields are
  // counted from the last ")". The state is then field 0, and the start time, the 22nd field of
  // the line, is field 19.
  size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  auto fields = split_blanks(stat.substr(close + 1));
  if (fields.size() < 20) return std::nullopt;
  return parse_number(fields[19]);
}

std::optional<uint64_t> ready_ms_from(double start_ticks, long ticks_per_second, double uptime_seconds) {
  if (ticks_per_second <= 0) return std::nullopt;
  // A start at 5000 ticks with 100 ticks a second is 50 s; at an uptime of 52.5 s this leaves 2.5
  // s, or 2500 ms. A negative difference becomes 0. The difference must stay the first argument:
  // std::max then passes a NaN on to the next check instead of replacing it with 0.
  double elapsed = std::max(uptime_seconds - start_ticks / double(ticks_per_second), 0.0);
  // A duration in u64 seconds: NaN and values past its range have no millisecond count.
  if (!std::isfinite(elapsed) || elapsed >= 18446744073709551616.0) return std::nullopt;
  return ms_of_seconds(elapsed);
}

std::string ready_file_line(int64_t pid, std::string_view bundle, uint64_t ready_ms) {
  std::string line = "{\"pid\":" + std::to_string(pid) + ",\"bundle_id\":";
  append_json_string(line, bundle);
  line += ",\"ready_ms\":" + std::to_string(ready_ms) + ",\"zarn\":\"" + std::string(kZarnVersion) + "\"}\n";
  return line;
}

void launch_perf_elapsed() {
  const char* dir_env = std::getenv("ZARN_READY_DIR");
  std::string dir = dir_env ? dir_env : "";
  ReadyFile& r = ready();
  std::lock_guard guard(r.lock);
  if (r.state != ReadyState::NotAttempted) return;
  // Set before the work starts, so an unset directory or a failed write is not tried again by a
  // later call.
  r.state = ReadyState::Done;
  if (dir.empty()) return;
  uint64_t ms = ready_ms_now();
  int64_t pid = ::getpid();
  std::string bundle = executable_bundle();
  std::string name = bundle;
  // Separators are replaced so that the name stays a single path component. Bundle "viewer" with
  // process 42 gives "viewer.42", written first as ".viewer.42.tmp".
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  name += "." + std::to_string(pid);
  std::filesystem::path dir_path(dir);
  if (!write_ready_file(dir_path, name, ready_file_line(pid, bundle, ms))) return;
  r.path = (dir_path / name).string();
  r.state = ReadyState::Written;
  std::atexit(launch_ready_remove);
}

void launch_ready_remove() {
  ReadyFile& r = ready();
  // Another thread may hold the lock while the process exits. Waiting for it could stall the exit,
  // so the file is left in place in that case.
  std::unique_lock guard(r.lock, std::try_to_lock);
  if (!guard.owns_lock()) return;
  // Makes a repeated call harmless: after the first removal the state is Done and nothing more is
  // unlinked.
  if (r.state != ReadyState::Written) return;
  ::unlink(r.path.c_str());
  r.path.clear();
  r.state = ReadyState::Done;
}

}  // namespace zarn
