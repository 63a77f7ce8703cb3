#include "app/src/daemon/socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/src/daemon/paths.h"
#include "zarn-base/src/os_error.h"

namespace vantorell {
namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  // Round up so a wait never ends just before its deadline.
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left + 1, 1 << 30));
}

}  // namespace

namespace {

// A non-blocking connect, retried while the daemon's queue of connections is full (a UNIX
// socket answers EAGAIN then), until the deadline; the socket is blocking again afterwards.
zarn::Status connect_until(int fd, const sockaddr_un& addr, Clock::time_point deadline) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return zarn::error(zarn::os_error_text(errno));
  for (;;) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
    const int e = errno;
    if (e == EINTR) continue;
    if (e == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int ready;
      do {
        ready = poll(&p, 1, remaining_ms(deadline));
      } while (ready < 0 && errno == EINTR);
      if (ready < 0) return zarn::error(zarn::os_error_text(errno));
      if (ready == 0) return zarn::error(kConnectTimedOutText);
      int so_error = 0;
      socklen_t len = sizeof so_error;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) return zarn::error(zarn::os_error_text(errno));
      if (so_error != 0) return zarn::error(zarn::os_error_text(so_error));
      break;
    }
    if (e != EAGAIN) return zarn::error(zarn::os_error_text(e));
    const int left = remaining_ms(deadline);
    if (left == 0) return zarn::error(kConnectTimedOutText);
    // Nothing to wait on while the queue is full: look again shortly.
    poll(nullptr, 0, std::min(left, 20));
  }
  if (fcntl(fd, F_SETFL, flags) != 0) return zarn::error(zarn::os_error_text(errno));
  return {};
}

}  // namespace

zarn::Result<ControlConnection> connect_control_socket(const std::filesystem::path& path,
                                                       std::chrono::nanoseconds limit) {
  const auto deadline = Clock::now() + limit;
  Fd sock(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) return zarn::error(zarn::os_error_text(errno));
  const std::string& p = path.native();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (p.find('\0') != std::string::npos) return zarn::error("paths must not contain interior null bytes");
  if (p.size() >= sizeof addr.sun_path) return zarn::error("path must be shorter than SUN_LEN");
  std::memcpy(addr.sun_path, p.data(), p.size());
  if (auto connected = connect_until(sock.get(), addr, deadline); !connected.ok())
    return zarn::error(connected.error());
  ucred peer{};
  socklen_t len = sizeof peer;
  if (getsockopt(sock.get(), SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0) return zarn::error(zarn::os_error_text(errno));
  if (peer.uid != getuid())
    return zarn::error("the control socket is served by another user (uid " + std::to_string(peer.uid) + ")");
  Fd writer(fcntl(sock.get(), F_DUPFD_CLOEXEC, 0));
  if (writer.get() < 0) return zarn::error(zarn::os_error_text(errno));
  return ControlConnection{std::move(sock), std::move(writer)};
}

zarn::Status write_whole_line(int fd, std::string_view line, std::chrono::nanoseconds limit) {
  auto deadline = Clock::now() + limit;
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      int ms = remaining_ms(deadline);
      if (ms == 0 || poll(&p, 1, ms) == 0) return zarn::error("the daemon didn't take the request in time");
      continue;
    }
    return zarn::error(zarn::os_error_text(n < 0 ? errno : EPIPE));
  }
  return {};
}

ReadLine ReplyLineReader::next(std::optional<Clock::time_point> deadline) {
  for (;;) {
    if (auto line = splitter_.next_line()) {
      if (!line->ok()) return {ReadLine::Kind::Failed, line->error()};
      return {ReadLine::Kind::Line, std::move(line->value())};
    }
    if (ended_) {
      auto last = splitter_.finish();
      if (!last) return {ReadLine::Kind::End, {}};
      if (!last->ok()) return {ReadLine::Kind::Failed, last->error()};
      return {ReadLine::Kind::Line, std::move(last->value())};
    }
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return {ReadLine::Kind::Failed, zarn::os_error_text(errno)};
    if (ready == 0) return {ReadLine::Kind::TimedOut, {}};
    char buf[kReplyReadBuffer];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {ReadLine::Kind::Failed, zarn::os_error_text(errno)};
    if (n == 0)
      ended_ = true;
    else
      splitter_.feed(std::string_view(buf, static_cast<size_t>(n)));
  }
}

}  // namespace vantorell
