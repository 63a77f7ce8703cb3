#include "daemon/src/server.h"

#include "daemon/src/paths.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace standin {
namespace {

constexpr size_t kMaxRequestLine = 1 << 20;
constexpr int kMaxConnections = 256;

char g_socket_path[sizeof(sockaddr_un::sun_path)] = {};

void remove_socket_and_exit(int) {
  if (g_socket_path[0]) unlink(g_socket_path);
  _exit(0);
}

void say(const std::string& text) {
  std::string line = "vantorell: " + text + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
}

struct Conn {
  int fd = -1;
  std::string id;  // the request's id, used on pushed events
  std::vector<std::string> faults;
  ~Conn() {
    if (fd >= 0) close(fd);
  }
};
using ConnPtr = std::shared_ptr<Conn>;

bool write_all(int fd, const std::string& bytes, bool split) {
  size_t done = 0;
  while (done < bytes.size()) {
    size_t chunk = split ? std::min<size_t>(7, bytes.size() - done) : bytes.size() - done;
    ssize_t n = send(fd, bytes.data() + done, chunk, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
    if (split) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool write_reply(const Conn& c, const Json& reply, const std::vector<std::string>& faults) {
  bool split = has_fault(faults, "split-writes");
  for (auto& line : render_reply(reply, faults))
    if (!write_all(c.fd, line, split)) return false;
  return true;
}

// One request line; false on end of stream, time-out or an over-long line.
bool read_line(int fd, std::string& line) {
  char ch;
  line.clear();
  for (;;) {
    ssize_t n = recv(fd, &ch, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (ch == '\n') break;
    line.push_back(ch);
    if (line.size() > kMaxRequestLine) return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void wait_for_close(int fd) {
  timeval none{};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
  char buf[256];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
  }
}

struct Server {
  std::mutex mu;
  World world;
  ServeOptions options;
  std::vector<ConnPtr> subscribers;
  ConnPtr pair_waiter;
  std::atomic<int> live_connections{0};
  std::once_flag exit_timer;

  Server(World w, ServeOptions o) : world(std::move(w)), options(std::move(o)) {}

  Json event(const std::string& id, Json payload) {
    return Json{{"type", "event"}, {"id", id}, {"event", std::move(payload)}};
  }

  void push_locked(const Json& payload) {
    std::vector<ConnPtr> alive;
    for (auto& s : subscribers)
      if (write_reply(*s, event(s->id, payload), s->faults)) alive.push_back(s);
    subscribers = std::move(alive);
  }

  void apply_locked(const Effect& e) {
    if (e.pair_event && pair_waiter) {
      write_reply(*pair_waiter, event(pair_waiter->id, *e.pair_event), {});
      shutdown(pair_waiter->fd, SHUT_RDWR);
      pair_waiter.reset();
    }
    if (e.push_status) push_locked(Json{{"kind", "status"}, {"status", world.status_wire()}});
    if (e.push_providers) push_locked(Json{{"kind", "providers"}, {"providers", world.providers_wire()}});
  }

  void schedule(Timer t) {
    try {
      std::thread([this, t = std::move(t)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(t.delay_ms));
        std::lock_guard lock(mu);
        apply_locked(t.action(world));
      }).detach();
    } catch (const std::system_error&) {
      say("couldn't start a timer thread; a simulated change is lost");
    }
  }

  void log_request(const std::string& line) {
    if (options.request_log.empty()) return;
    int fd = open(options.request_log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string bytes = line + "\n";
    (void)!write(fd, bytes.data(), bytes.size());
    close(fd);
  }

  void connection(ConnPtr c) {
    timeval limit{30, 0};
    setsockopt(c->fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    timeval send_limit{5, 0};
    setsockopt(c->fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
    std::string line;
    if (!read_line(c->fd, line)) return;
    log_request(line);
    Json request = parse_json(line);
    std::string op = request.is_object() && request.contains("op") && request["op"].is_string()
                         ? request["op"].get<std::string>()
                         : std::string();
    if (request.is_object() && request.contains("id") && request["id"].is_string()) c->id = request["id"];

    std::vector<std::string> faults;
    {
      std::lock_guard lock(mu);
      faults = world.faults.for_op(op);
    }
    if (has_fault(faults, "close-silent")) return;
    if (has_fault(faults, "never-reply")) return wait_for_close(c->fd);
    if (std::string ms = fault_arg(faults, "delay"); !ms.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms.c_str())));

    std::unique_lock lock(mu);
    if (op == "fake.push") {
      std::string raw = request.value("line", std::string());
      for (auto& s : subscribers) write_all(s->fd, raw + "\n", false);
      write_reply(*c, Json{{"type", "result"}, {"id", c->id}, {"result", Json{{"kind", "fake.ok"}}}}, {});
      return;
    }
    Answer answer = world.handle(request);
    if (answer.keep == Keep::Stop) {
      write_reply(*c, answer.reply, {});
      say("stopping");
      remove_socket_and_exit(0);
    }
    write_reply(*c, answer.reply, faults);
    if (answer.keep == Keep::AwaitPairing && has_fault(faults, "pair-sequence")) {
      Json status = world.status_wire();
      write_reply(*c, Json{{"type", "result"}, {"id", c->id}, {"result", Json{{"kind", "status"}, {"status", status}}}}, {});
      write_reply(*c, event(c->id, Json{{"kind", "status"}, {"status", status}}), {});
      pair_waiter = c;
      apply_locked(answer.effect);
      apply_locked(world.resolve_pairing("paired", "", world.pairing_serial));
      return;
    }
    if (answer.keep == Keep::Subscribe) {
      c->faults = faults;
      subscribers.push_back(c);
      if (options.exit_after_subscribed_ms >= 0) {
        std::call_once(exit_timer, [this] {
          int ms = options.exit_after_subscribed_ms;
          std::thread([ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            say("exiting as told");
            remove_socket_and_exit(0);
          }).detach();
        });
      }
    }
    if (answer.keep == Keep::AwaitPairing) {
      if (pair_waiter) shutdown(pair_waiter->fd, SHUT_RDWR);
      pair_waiter = c;
    }
    apply_locked(answer.effect);
    for (auto& t : answer.timers) schedule(std::move(t));
    if (answer.keep == Keep::Close) return;
    lock.unlock();
    wait_for_close(c->fd);
    lock.lock();
    if (pair_waiter == c) pair_waiter.reset();
    std::erase(subscribers, c);
  }
};

bool daemon_answers(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace

int serve(World world, const std::string& state_dir, const ServeOptions& options) {
  if (!make_private_dir(state_dir)) {
    say("couldn't create the state directory " + state_dir + ": " + std::strerror(errno));
    return 1;
  }
  std::string path = state_dir + "/control.sock";
  if (path.size() >= sizeof g_socket_path) {
    say("the socket path is too long: " + path);
    return 1;
  }
  if (daemon_answers(path)) {
    say("a daemon is already running on " + path);
    return 1;
  }
  unlink(path.c_str());
  if (options.delay_before_bind_ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(options.delay_before_bind_ms));

  signal(SIGPIPE, SIG_IGN);
  std::memcpy(g_socket_path, path.c_str(), path.size() + 1);
  signal(SIGTERM, remove_socket_and_exit);
  signal(SIGINT, remove_socket_and_exit);

  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(listener, options.never_accept ? 0 : 64) != 0) {
    say("couldn't serve " + path + ": " + std::strerror(errno));
    return 1;
  }
  say("serving " + path);
  if (options.never_accept) {
    // Connections fill the queue and wait there; a signal ends the process.
    for (;;) pause();
  }

  // Lives for the rest of the process: detached connection threads use it until exit.
  Server* server = new Server(std::move(world), options);
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
        if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      say(std::string("accept failed: ") + std::strerror(errno));
      return 1;
    }
    ucred peer{};
    socklen_t len = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid() ||
        options.refuse_connections || server->live_connections.load() >= kMaxConnections) {
      close(fd);
      continue;
    }
    auto c = std::make_shared<Conn>();
    c->fd = fd;
    server->live_connections++;
    try {
      std::thread([s = server, c] {
        s->connection(c);
        s->live_connections--;
      }).detach();
    } catch (const std::system_error&) {
      server->live_connections--;
    }
  }
}

}  // namespace standin
