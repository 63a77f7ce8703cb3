#include "zarn/src/image/svg_bounded.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "zarn-base/src/number_text.h"
#include "zarn-base/src/os_error.h"
#include "zarn/src/image/svg.h"

namespace zarn {
namespace {

using Clock = std::chrono::steady_clock;

// The head of the shared memory: the child's answer, whole once `done` is set. The pixels
// follow at kHeadBytes.
struct Answer {
  uint32_t done;
  uint32_t ok;
  uint32_t width, height;
  uint32_t error_size;
  char error[1024];
};
constexpr size_t kHeadBytes = 4096;
static_assert(sizeof(Answer) <= kHeadBytes);

// Anonymous memory the process holds (RssAnon), in bytes; 0 once it has ended.
uint64_t anon_bytes(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  buf[n] = '\0';
  const char* at = std::strstr(buf, "RssAnon:");
  return at ? std::strtoull(at + 8, nullptr, 10) * 1024 : 0;
}

void end_child(pid_t pid) {
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Runs in the child: only the render, the copy into the shared memory and _exit, which
// skips every exit handler the parent's process had installed.
[[noreturn]] void render_in_child(std::span<const uint8_t> bytes, uint32_t raster_size, uint8_t* shared,
                                  uint64_t canvas_bytes) {
  auto* answer = reinterpret_cast<Answer*>(shared);
  Result<RgbaPicture> r = svg_rasterize(bytes, raster_size);
  std::string why = r ? std::string() : r.error();
  if (r && r->rgba.size() > canvas_bytes) why = "SVG is too large";  // never: the sides are bounded
  if (why.empty()) {
    std::memcpy(shared + kHeadBytes, r->rgba.data(), r->rgba.size());
    answer->ok = 1;
    answer->width = r->width;
    answer->height = r->height;
  } else {
    answer->error_size = uint32_t(std::min(why.size(), sizeof answer->error));
    std::memcpy(answer->error, why.data(), answer->error_size);
  }
  __atomic_store_n(&answer->done, 1u, __ATOMIC_RELEASE);
  _exit(0);
}

// The renderer sets itself up (its types, the font map, fontconfig) on first use. Done once
// here, each child starts from it instead of doing it all again.
void warm_renderer() {
  static std::once_flag once;
  std::call_once(once, [] {
    static constexpr std::string_view kDoc =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><text y=\"3\" font-size=\"3\">a</text></svg>";
    (void)svg_rasterize(std::span(reinterpret_cast<const uint8_t*>(kDoc.data()), kDoc.size()), 4);
  });
}

}  // namespace

Result<RgbaPicture> svg_rasterize_bounded(std::span<const uint8_t> bytes, uint32_t raster_size,
                                          const SvgBudget& budget) {
  if (bytes.size() > kSvgMaxBytes || raster_size > kSvgMaxSide) return error("SVG is too large");
  // The longest side the call can make: the raster size, else the natural rule's 4096.
  const uint64_t longest = raster_size != 0 ? raster_size : 4096;
  const uint64_t canvas_bytes = longest * longest * 4;
  const size_t mapped = kHeadBytes + size_t(canvas_bytes);
  void* mem = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mem == MAP_FAILED) return error("SVG: " + os_error_text(errno));
  struct Unmap {
    void* p;
    size_t n;
    ~Unmap() { ::munmap(p, n); }
  } unmap{mem, mapped};
  auto* shared = static_cast<uint8_t*>(mem);

  warm_renderer();
  // The child starts with this process's memory; what it adds is the renderer's.
  const uint64_t allowed = anon_bytes(::getpid()) + budget.bytes + 2 * canvas_bytes;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return error("SVG: no process to render in: " + os_error_text(errno));
  if (pid == 0) {
    // A process that ends while its render runs takes the render with it: left alone, a child
    // stuck on a lock another thread held at the fork would stay for good.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) _exit(1);
    render_in_child(bytes, raster_size, shared, canvas_bytes);
  }

  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(budget.seconds));
  // Readable once the child has ended; without one, the wait falls back to short sleeps.
  const int ended = int(::syscall(SYS_pidfd_open, pid, 0));
  int status = 0;
  bool reaped = false;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      reaped = true;
      break;
    }
    // Reaped by someone else: the answer tells whether it finished.
    if (w < 0 && errno != EINTR) break;
    if (anon_bytes(pid) > allowed || Clock::now() >= deadline) {
      const bool memory = anon_bytes(pid) > allowed;
      end_child(pid);
      if (ended >= 0) ::close(ended);
      if (memory)
        return error("SVG: the drawing needs more than " + std::to_string(budget.bytes + 2 * canvas_bytes) +
                     " bytes to render");
      return error("SVG: the drawing takes more than " + shortest_text(budget.seconds) + " s to render");
    }
    // The memory is looked at every few milliseconds while the child runs.
    if (ended >= 0) {
      pollfd p{ended, POLLIN, 0};
      (void)::poll(&p, 1, 5);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  if (ended >= 0) ::close(ended);
  const auto* answer = reinterpret_cast<const Answer*>(shared);
  const bool done = __atomic_load_n(&answer->done, __ATOMIC_ACQUIRE) == 1;
  if (!done || (reaped && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))) return error("SVG: the renderer failed");
  if (!answer->ok) return error(std::string(answer->error, std::min<size_t>(answer->error_size, sizeof answer->error)));
  RgbaPicture out{answer->width, answer->height, {}};
  const uint8_t* px = shared + kHeadBytes;
  out.rgba.assign(px, px + size_t(answer->width) * answer->height * 4);
  return out;
}

}  // namespace zarn
