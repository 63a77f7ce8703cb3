#include "zarn/src/image/svg_bounded.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn-base/src/number_text.h"
#include "zarn-base/src/os_error.h"
#include "zarn/src/image/background_spawn.h"
#include "zarn/src/image/svg.h"

extern char** environ;

namespace zarn {
namespace {

using Clock = std::chrono::steady_clock;

// The renderer's answer on its standard output, in this machine's byte order:
//   u64 the renderer's own memory before the render (RssAnon), sent as it starts;
//   u32 1 and u32 width, u32 height, width × height × 4 bytes of RGBA; or
//   u32 0 and u32 n, n bytes of the failure's text.
constexpr size_t kStartBytes = 8;
constexpr size_t kErrorMax = 1024;

// Anonymous memory the process holds (RssAnon), in bytes; 0 once it has ended.
uint64_t anon_bytes(const char* status_path) {
  const int fd = ::open(status_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  buf[n] = '\0';
  const char* at = std::strstr(buf, "RssAnon:");
  return at ? std::strtoull(at + 8, nullptr, 10) * 1024 : 0;
}

bool write_all(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  const auto* b = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), b, b + 4);
}

uint32_t get_u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// "<parent id> <raster size>", as the spawning side writes it.
struct RendererAsk {
  pid_t parent = 0;
  uint32_t raster_size = 0;
};

std::optional<RendererAsk> read_ask(std::string_view v) {
  RendererAsk ask;
  const size_t space = v.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const char* end = v.data() + space;
  auto a = std::from_chars(v.data(), end, ask.parent);
  if (a.ec != std::errc() || a.ptr != end || ask.parent <= 0) return std::nullopt;
  auto b = std::from_chars(end + 1, v.data() + v.size(), ask.raster_size);
  if (b.ec != std::errc() || b.ptr != v.data() + v.size()) return std::nullopt;
  return ask;
}

// The renderer's side: the document on standard input, the answer on standard output, then
// _exit, which skips every exit handler of the program it is a copy of.
[[noreturn]] void serve_render(const RendererAsk& ask) {
  // An asker that ends takes its render with it; one already gone is not served.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != ask.parent) _exit(1);
  // Only the answer goes to the asker: whatever else the program prints goes to its errors.
  const int out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (out < 0 || ::dup2(2, 1) < 0) _exit(1);
  std::vector<uint8_t> doc;
  for (;;) {
    const size_t have = doc.size();
    if (have > kSvgMaxBytes) break;
    doc.resize(have + 65536);
    const ssize_t n = ::read(0, doc.data() + have, 65536);
    if (n < 0 && errno == EINTR) {
      doc.resize(have);
      continue;
    }
    if (n < 0) _exit(1);
    doc.resize(have + size_t(n));
    if (n == 0) break;
  }
  const uint64_t start = anon_bytes("/proc/self/status");
  if (!write_all(out, &start, sizeof start)) _exit(1);

  Result<RgbaPicture> r = svg_rasterize(doc, ask.raster_size);
  std::vector<uint8_t> head;
  if (r) {
    put_u32(head, 1);
    put_u32(head, r->width);
    put_u32(head, r->height);
    if (!write_all(out, head.data(), head.size()) || !write_all(out, r->rgba.data(), r->rgba.size())) _exit(1);
  } else {
    const std::string& why = r.error();
    const size_t n = std::min(why.size(), kErrorMax);
    put_u32(head, 0);
    put_u32(head, uint32_t(n));
    head.insert(head.end(), why.begin(), why.begin() + ptrdiff_t(n));
    if (!write_all(out, head.data(), head.size())) _exit(1);
  }
  _exit(0);
}

// Runs in every program that holds this file, before its main and before most of its own
// set-up: a copy started as a renderer does that and nothing else. A malformed variable is
// not an ask: it is dropped and the program runs as itself.
__attribute__((constructor)) void answer_renderer_role() {
  const char* v = std::getenv(kSvgRendererVariable);
  if (!v) return;
  if (std::optional<RendererAsk> ask = read_ask(v)) serve_render(*ask);
  ::unsetenv(kSvgRendererVariable);
}

void end_child(pid_t pid) {
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// The renderer's environment: this process's, with the ask in place of any earlier one.
std::vector<std::string> renderer_environment(uint32_t raster_size) {
  std::vector<std::string> env;
  const std::string prefix = std::string(kSvgRendererVariable) + "=";
  for (char** e = environ; e && *e; ++e) {
    if (std::string_view(*e).starts_with(prefix)) continue;
    env.emplace_back(*e);
  }
  env.push_back(prefix + std::to_string(::getpid()) + " " + std::to_string(raster_size));
  return env;
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// The document in memory of its own, read from its start: the renderer's standard input.
Result<int> document_fd(std::span<const uint8_t> bytes) {
  const int fd = ::memfd_create("zarn-svg", MFD_CLOEXEC);
  if (fd < 0) return error("SVG: no renderer: " + os_error_text(errno));
  if (!write_all(fd, bytes.data(), bytes.size()) || ::lseek(fd, 0, SEEK_SET) != 0) {
    const int err = errno;
    ::close(fd);
    return error("SVG: no renderer: " + os_error_text(err));
  }
  return fd;
}

// The renderer program beside this one's file when there is one, else a copy of this program,
// which serves a render as well: the program of its own starts only what drawing needs.
const std::string& renderer_program() {
  static const std::string path = [] {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
      const std::string beside = (self.parent_path() / kSvgRendererProgram).string();
      if (::access(beside.c_str(), X_OK) == 0) return beside;
    }
    return std::string("/proc/self/exe");
  }();
  return path;
}

Result<pid_t> start_renderer(int input, int output, uint32_t raster_size) {
  std::vector<std::string> env = renderer_environment(raster_size);
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string name = kSvgRendererProgram;
  char* argv[] = {name.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  // Nothing else of this process's open files reaches the renderer.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // A render is background work: on a machine of few cores it gives way to the window's own.
  const int rc = spawn_in_background(&pid, renderer_program().c_str(), &actions, &attr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return error("SVG: no renderer: " + os_error_text(rc));
  return pid;
}

// The answer as far as it has come.
struct Reading {
  std::vector<uint8_t> bytes;
  uint64_t longest = 0;
  bool started() const { return bytes.size() >= kStartBytes; }
  uint64_t start_memory() const {
    uint64_t v;
    std::memcpy(&v, bytes.data(), sizeof v);
    return v;
  }
  // The size the answer has once whole, as far as its head has come: the end of the next part
  // of the head while it is short, SIZE_MAX when it is out of form. The answer is whole when
  // it holds exactly that many bytes.
  size_t wanted() const {
    const size_t at = kStartBytes;
    if (bytes.size() < at + 4) return at + 4;
    const uint32_t ok = get_u32(&bytes[at]);
    if (ok == 0) {
      if (bytes.size() < at + 8) return at + 8;
      const uint32_t n = get_u32(&bytes[at + 4]);
      return n <= kErrorMax ? at + 8 + n : SIZE_MAX;
    }
    if (ok != 1) return SIZE_MAX;
    if (bytes.size() < at + 12) return at + 12;
    const uint32_t w = get_u32(&bytes[at + 4]), h = get_u32(&bytes[at + 8]);
    if (w == 0 || h == 0 || w > longest || h > longest) return SIZE_MAX;
    return at + 12 + size_t(w) * h * 4;
  }
};

}  // namespace

Result<RgbaPicture> svg_rasterize_bounded(std::span<const uint8_t> bytes, uint32_t raster_size,
                                          const SvgBudget& budget) {
  if (bytes.size() > kSvgMaxBytes || raster_size > kSvgMaxSide) return error("SVG is too large");
  // The longest side the call can make: the raster size, else the natural rule's 4096.
  const uint64_t longest = raster_size != 0 ? raster_size : 4096;
  const uint64_t canvas_bytes = longest * longest * 4;
  const uint64_t renderer_bytes = budget.bytes + 2 * canvas_bytes;
  const std::string failed = "SVG: the renderer failed";
  const std::string too_long = "SVG: the drawing takes more than " + shortest_text(budget.seconds) + " s to render";

  Result<int> doc = document_fd(bytes);
  if (!doc) return error(doc.error());
  Fd input(*doc);
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return error("SVG: no renderer: " + os_error_text(errno));
  Fd from(p[0]), to(p[1]);
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(budget.seconds));
  Result<pid_t> started = start_renderer(input.fd, to.fd, raster_size);
  if (!started) return error(started.error());
  const pid_t pid = *started;
  input.reset();
  to.reset();
  const std::string status_path = "/proc/" + std::to_string(pid) + "/status";

  Reading answer;
  answer.longest = longest;
  bool ended = false;
  for (;;) {
    const size_t wanted = answer.wanted();
    if (wanted == SIZE_MAX) {
      end_child(pid);
      return error(failed);
    }
    if (answer.bytes.size() == wanted) break;
    if (ended) {
      end_child(pid);
      return error(failed);
    }
    if (Clock::now() >= deadline) {
      end_child(pid);
      return error(too_long);
    }
    // Counted from what the renderer held once it had started: the program's own set-up is
    // not the drawing's.
    if (answer.started() && anon_bytes(status_path.c_str()) > answer.start_memory() + renderer_bytes) {
      end_child(pid);
      return error("SVG: the drawing needs more than " + std::to_string(renderer_bytes) + " bytes to render");
    }
    // The memory is looked at every few milliseconds while the renderer runs.
    pollfd pf{from.fd, POLLIN, 0};
    if (::poll(&pf, 1, 5) <= 0) continue;
    if (answer.bytes.capacity() < wanted) answer.bytes.reserve(wanted);
    uint8_t chunk[65536];
    const size_t room = std::min(sizeof chunk, wanted - answer.bytes.size());
    const ssize_t n = ::read(from.fd, chunk, room);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
      continue;
    }
    answer.bytes.insert(answer.bytes.end(), chunk, chunk + n);
  }

  // A whole answer; the renderer ends right after it, and must end well. One that has not ended
  // by the deadline ran out of time, as on a busy machine it may: it did not fail.
  int status = 0;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) return error(failed);
    if (Clock::now() >= deadline) {
      end_child(pid);
      return error(too_long);
    }
    pollfd pf{from.fd, POLLIN, 0};
    (void)::poll(&pf, 1, 2);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return error(failed);
  const uint8_t* head = answer.bytes.data() + kStartBytes;
  if (get_u32(head) == 0) return error(std::string(reinterpret_cast<const char*>(head + 8), get_u32(head + 4)));
  RgbaPicture out{get_u32(head + 4), get_u32(head + 8), {}};
  out.rgba.assign(head + 12, head + 12 + size_t(out.width) * out.height * 4);
  return out;
}

}  // namespace zarn
