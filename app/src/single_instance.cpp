/*
 * Keeps one copy running per state directory, with a file lock to decide and a socket to talk. The
 * order is claim_instance first; the copy that gets the lock calls serve_show_requests, and a copy
 * that gets an empty claim calls ask_to_show. The exchange is one line each way, "show" and then
 * "shown". The socket alone would not do, since its file can outlive the process that made it,
 * while the kernel drops the lock when the process ends.
 */
#include "app/src/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "app/src/daemon/paths.h"
#include "app/src/daemon/socket.h"
#include "zarn-base/src/os_error.h"

namespace vantorell {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

// Sent with a line end and compared without it. Asker and answerer share these two texts, so
// changing one cuts off a running copy that still uses the old text.
constexpr std::string_view kShow = "show";
constexpr std::string_view kShown = "shown";

void answer(int fd, const std::function<void()>& on_show) {
  ucred peer{};
  socklen_t len = sizeof peer;
  // The kernel fills in the peer's user, so the caller can't choose it. Another user's connection
  // is closed without a reply.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid()) return;
  ReplyLineReader reader(fd);
  // Requests are handled one at a time on a single thread, so a silent client may hold up the next
  // one for two seconds at most here.
  ReadLine line = reader.next(Clock::now() + std::chrono::seconds(2));
  if (line.kind != ReadLine::Kind::Line || line.text != kShow) return;
  // Runs before the reply, so "shown" tells the asker that on_show has returned.
  on_show();
  (void)write_whole_line(fd, std::string(kShown) + "\n", std::chrono::seconds(2));
}

}  // namespace

zarn::Result<InstanceClaim> claim_instance(const fs::path& state_dir) {
  if (auto made = make_private_dirs(state_dir); !made) return zarn::error(made.error());
  fs::path file = state_dir / kInstanceLockFile;
  // O_NOFOLLOW makes the open fail if the lock's name is a symbolic link, and O_CLOEXEC keeps the
  // lock out of programs started later.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return zarn::error("couldn't open " + file.string() + ": " + zarn::os_error_text(errno));
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Saved before close, which may change errno.
    int err = errno;
    ::close(fd);
    // A lock held elsewhere is a success with an empty claim; an error is kept for a lock that
    // couldn't be tried.
    if (err == EWOULDBLOCK) return InstanceClaim{};
    return zarn::error("couldn't lock " + file.string() + ": " + zarn::os_error_text(err));
  }
  // The descriptor stays open on purpose: closing it would release the lock.
  return InstanceClaim{InstanceLock{fd, state_dir}};
}

zarn::Status ask_to_show(const fs::path& state_dir, std::chrono::nanoseconds limit) {
  const fs::path socket_path = state_dir / kInstanceSocketFile;
  auto deadline = Clock::now() + limit;
  std::string why;
  for (;;) {
    // Clamped at zero, since the deadline may pass during the sleep. The deadline is tested after
    // a failed try, so even a limit of zero gets one attempt.
    auto conn = connect_control_socket(socket_path, std::max<std::chrono::nanoseconds>(deadline - Clock::now(), {}));
    if (conn) {
      if (auto w = write_whole_line(conn->writer.get(), std::string(kShow) + "\n", limit); !w) return w;
      ReplyLineReader reader(conn->reader.get());
      ReadLine line = reader.next(deadline);
      if (line.kind == ReadLine::Kind::Line && line.text == kShown) return {};
      return zarn::error(line.kind == ReadLine::Kind::TimedOut ? "it didn't answer in time" : "it didn't answer");
    }
    why = conn.error();
    // The running copy may not listen yet: it takes the lock first.
    if (Clock::now() >= deadline) return zarn::error(why);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Call this with the lock held: the unlink below would otherwise take the socket name away from a
// live copy.
zarn::Status serve_show_requests(const InstanceLock& lock, std::function<void()> on_show) {
  const fs::path socket_path = lock.state_dir / kInstanceSocketFile;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& p = socket_path.native();
  // Leaves room for the closing zero byte, which the zeroed addr supplies. With Linux's 108-byte
  // sun_path, a 107-byte path fits and a 108-byte one is refused.
  if (p.size() >= sizeof addr.sun_path) return zarn::error("path must be shorter than SUN_LEN");
  std::memcpy(addr.sun_path, p.data(), p.size());
  int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return zarn::error(zarn::os_error_text(errno));
  // Whoever left a socket there held the lock before us and is gone.
  ::unlink(p.c_str());
  // Private like the daemon's socket; nobody can connect before the listen, so the mode is
  // set before anyone could use the socket whatever the umask made of it.
  if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(p.c_str(), 0600) != 0 ||
      ::listen(sock, 8) != 0) {
    int err = errno;
    ::close(sock);
    return zarn::error(zarn::os_error_text(err));
  }
  // The std::thread constructor throws when no thread can be made. That becomes an error result
  // here, and the listening socket is closed.
  try {
    std::thread([sock, on_show = std::move(on_show)] {
      for (;;) {
        int fd = ::accept4(sock, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          return;
        }
        answer(fd, on_show);
        ::close(fd);
      }
    }).detach();
  } catch (const std::system_error& e) {
    ::close(sock);
    return zarn::error(e.what());
  }
  return {};
}

}  // namespace vantorell
