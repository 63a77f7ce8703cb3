/*
 * Listens on a Unix socket and gives each admitted connection a detached thread that reads one
 * request line, lets the world answer it and writes the reply. The connection then closes, or
 * stays open as an events subscriber or pairing waiter, fed by changes made elsewhere. The world,
 * the subscribers, the waiter and the timers share one lock, which callers of the methods ending
 * in _locked must hold. Effects of an answer are applied at once, while its timers go to a single
 * thread that runs them against the world later. A second lock guards the list of open
 * connections; the two are never held together.
 */
#include "daemon/src/server.h"

#include "daemon/src/paths.h"
#include "daemon/src/request_line.h"
#include "zarn-base/src/private_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace standin {
namespace {

using Clock = std::chrono::steady_clock;

// 1 MiB, counted without the LF but with a CR before it; a line of exactly this size is accepted.
constexpr size_t kMaxRequestLine = 1 << 20;
constexpr int kMaxConnections = 256;
// Subscriptions and the pairing waiter may hold at most half the connections, so that
// requests always find room.
constexpr size_t kMaxHeld = kMaxConnections / 2;
// Event lines queued for one subscriber that does not read them; one more drops it.
constexpr size_t kMaxQueuedLines = 256;

// Filled before the signal handlers are installed, since a handler can't be handed the path. Empty
// means there is no socket file to remove.
char g_socket_path[sizeof(sockaddr_un::sun_path)] = {};

// Runs as a signal handler and by direct call, so it keeps to unlink and _exit, which are
// async-signal-safe. _exit also skips static destructors while detached threads are still running.
void remove_socket_and_exit(int) {
  if (g_socket_path[0]) unlink(g_socket_path);
  _exit(0);
}

void say(const std::string& text) {
  std::string line = "vantorell: " + text + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
}

// Idle until its request line is in, busy while it is answered, held while it is a
// subscription or waits on a pairing.
enum class Phase { Idle, Busy, Held };

struct Conn {
  int fd = -1;
  Clock::time_point since = Clock::now();
  // Atomic because admit reads it under live_mu while the connection's own thread changes it
  // without that lock.
  std::atomic<Phase> phase{Phase::Idle};
  std::string id;  // the request's id, used on pushed events
  std::vector<std::string> faults;
  // A subscriber's lines wait here for its own thread to write them, so that one that stops
  // reading holds up nobody else. Guarded by the server's world lock.
  std::deque<std::string> outbox;
  int wake = -1;  // an eventfd: lines are waiting
  bool dropped = false;
  // Runs when the last ConnPtr goes. Other threads end a connection with shutdown, not close, so
  // the descriptor number can't be reused while its own thread still reads from it.
  ~Conn() {
    if (fd >= 0) close(fd);
    if (wake >= 0) close(wake);
  }
};
using ConnPtr = std::shared_ptr<Conn>;

// False means the peer is gone or a send timed out, perhaps after part of the bytes went out. With
// split, 20 bytes leave as chunks of 7, 7 and 6.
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

Json error_line(const std::string& id, const std::string& code, const std::string& message) {
  return Json{{"type", "error"}, {"id", id}, {"code", code}, {"message", message}};
}

enum class LineEnd { Line, Closed, TimedOut, TooLong };

// The request line, read in blocks until its LF or the deadline. A connection carries one
// request, so whatever follows the LF is not looked at.
LineEnd read_line(int fd, std::string& line, Clock::time_point deadline) {
  line.clear();
  char buf[65536];
  for (;;) {
    // Recomputed each round from the fixed deadline, so a client that trickles bytes gains no
    // extra time.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return LineEnd::TimedOut;
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
    if (ready < 0 && errno != EINTR) return LineEnd::Closed;
    if (ready <= 0) continue;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return LineEnd::Closed;
    const char* lf = static_cast<const char*>(std::memchr(buf, '\n', static_cast<size_t>(n)));
    size_t take = lf ? static_cast<size_t>(lf - buf) : static_cast<size_t>(n);
    // Checked before appending, so the line can't grow past the limit by up to one 65536-byte
    // block.
    if (line.size() + take > kMaxRequestLine) return LineEnd::TooLong;
    line.append(buf, take);
    if (lf) break;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return LineEnd::Line;
}

// Discards what the client sends and returns when it closes, an error occurs or another thread
// shuts the socket down.
void wait_for_close(int fd) {
  char buf[4096];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
  }
}

struct Server {
  std::mutex mu;  // the world, subscribers, the pairing waiter and the timers
  World world;
  ServeOptions options;
  std::vector<ConnPtr> subscribers;
  ConnPtr pair_waiter;
  // One thread serves every timer, in order of when they are due.
  std::multimap<Clock::time_point, Timer> timers;
  std::condition_variable timer_wake;
  // Keeps a second subscription from arming another exit timer.
  bool exit_timer_set = false;

  std::mutex live_mu;  // the open connections
  std::list<ConnPtr> live;

  Server(World w, ServeOptions o) : world(std::move(w)), options(std::move(o)) {}

  Json event(const std::string& id, Json payload) {
    return Json{{"type", "event"}, {"id", id}, {"event", std::move(payload)}};
  }

  // Queues the lines for the subscriber's thread; a subscriber whose queue is full has
  // stopped reading and is dropped: its connection is shut, which ends its thread too.
  bool queue_locked(Conn& s, std::vector<std::string> lines) {
    if (s.dropped) return false;
    // The lines of one event are taken or refused together: with 255 queued, one more fits, but
    // two make 257 and drop the subscriber.
    if (s.outbox.size() + lines.size() > kMaxQueuedLines) {
      s.dropped = true;
      s.outbox.clear();
      shutdown(s.fd, SHUT_RDWR);
      say("dropped an events subscriber that stopped reading");
      return false;
    }
    for (auto& line : lines) s.outbox.push_back(std::move(line));
    // Adding to the eventfd counter wakes the poll in serve_subscriber; several additions before
    // it wakes merge into one.
    const uint64_t one = 1;
    (void)!write(s.wake, &one, sizeof one);
    return true;
  }

  // Renders the event anew for each subscriber, with that subscriber's id and faults, and removes
  // those whose queue refused it.
  void push_locked(const Json& payload) {
    std::erase_if(subscribers, [&](const ConnPtr& s) { return !queue_locked(*s, render_reply(event(s->id, payload), s->faults)); });
  }

  // A subscriber's own thread: writes what is queued for it until it closes, fails to take
  // its lines within the send limit, or is dropped.
  void serve_subscriber(const ConnPtr& c) {
    const bool split = has_fault(c->faults, "split-writes");
    for (;;) {
      pollfd p[2] = {{c->fd, POLLIN, 0}, {c->wake, POLLIN, 0}};
      if (poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (p[0].revents) {
        char buf[4096];
        ssize_t n = recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
      }
      if (!p[1].revents) continue;
      // The counter is cleared before the queue is taken. A line queued in between raises it again
      // and costs at most an empty round; the other order could leave a line waiting with no
      // wake-up.
      uint64_t count = 0;
      (void)!read(c->wake, &count, sizeof count);
      std::deque<std::string> lines;
      {
        std::lock_guard lock(mu);
        if (c->dropped) return;
        // Swapped out under the lock and written after it is released, so a slow send here doesn't
        // hold up the world.
        lines.swap(c->outbox);
      }
      for (const std::string& line : lines)
        if (!write_all(c->fd, line, split)) return;
    }
  }

  void apply_locked(const Effect& e) {
    // The outcome is the waiter's last line: the event goes out first, then the shutdown releases
    // a thread sitting in wait_for_close.
    if (e.pair_event && pair_waiter) {
      write_reply(*pair_waiter, event(pair_waiter->id, *e.pair_event), {});
      shutdown(pair_waiter->fd, SHUT_RDWR);
      pair_waiter.reset();
    }
    if (e.push_status) push_locked(Json{{"kind", "status"}, {"status", world.status_wire()}});
    if (e.push_providers) push_locked(Json{{"kind", "providers"}, {"providers", world.providers_wire()}});
  }

  void schedule_locked(Timer t) {
    timers.emplace(Clock::now() + std::chrono::milliseconds(t.delay_ms), std::move(t));
    // The new timer may be due before the one the timer thread is waiting for, so it must look
    // again.
    timer_wake.notify_one();
  }

  // A pairing that ended (paired, refused, unpaired, replaced) takes its timers with it.
  void drop_ended_pairings_locked() {
    // Timers with serial 0 belong to no pairing and stay.
    std::erase_if(timers, [&](const auto& entry) {
      return entry.second.pairing != 0 && entry.second.pairing != world.pairing_serial;
    });
  }

  void timer_loop() {
    std::unique_lock lock(mu);
    for (;;) {
      if (timers.empty()) {
        timer_wake.wait(lock);
        continue;
      }
      auto first = timers.begin();
      if (const Clock::time_point due = first->first; Clock::now() < due) {
        // A copy: while this waits, the timer may be dropped with its pairing.
        timer_wake.wait_until(lock, due);
        continue;
      }
      // Moved out so the action outlives its erased entry. It runs with the lock held and must not
      // take it again.
      Timer t = std::move(first->second);
      timers.erase(first);
      // An exception leaving this thread would end the process. One can arise when a scenario
      // removes the browser while a set-up step is pending.
      try {
        apply_locked(t.action(world));
      } catch (const nlohmann::json::exception& e) {
        say(std::string("a simulated change failed: ") + e.what());
      }
      drop_ended_pairings_locked();
    }
  }

  void log_request(const std::string& line) {
    if (options.request_log.empty()) return;
    int fd = open(options.request_log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    std::string bytes = line + "\n";
    (void)!write(fd, bytes.data(), bytes.size());
    close(fd);
  }

  // Room for one more connection: when every place is taken, the connection that has been
  // idle longest without sending its request makes room.
  bool admit(const ConnPtr& c) {
    std::lock_guard guard(live_mu);
    if (live.size() >= kMaxConnections) {
      auto oldest = live.end();
      for (auto it = live.begin(); it != live.end(); ++it)
        if ((*it)->phase == Phase::Idle && (oldest == live.end() || (*it)->since < (*oldest)->since)) oldest = it;
      if (oldest == live.end()) return false;
      // The shutdown wakes the evicted thread, which has its own reference and lets go of it on
      // ending; its later leave finds nothing to remove.
      shutdown((*oldest)->fd, SHUT_RDWR);
      live.erase(oldest);
    }
    live.push_back(c);
    return true;
  }

  void leave(const ConnPtr& c) {
    std::lock_guard guard(live_mu);
    live.remove(c);
  }

  void connection(const ConnPtr& c) {
    timeval send_limit{5, 0};
    // A send blocked for 5 seconds then fails, and write_all reports false.
    setsockopt(c->fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
    std::string line;
    LineEnd end = read_line(c->fd, line, c->since + std::chrono::milliseconds(options.idle_timeout_ms));
    if (end == LineEnd::TooLong) {
      write_reply(*c, error_line("", "invalid-request", "The request line is longer than 1 MiB."), {});
      return;
    }
    if (end != LineEnd::Line) return;
    // From here on admit no longer picks this connection to make room.
    c->phase = Phase::Busy;
    log_request(line);
    if (std::string problem = request_line_problem(line); !problem.empty()) {
      write_reply(*c, error_line("", "invalid-request", problem), {});
      return;
    }
    Json request = parse_json(line);
    const Json* op_value = request.is_object() && request.contains("op") ? &request["op"] : nullptr;
    std::string op = op_value && op_value->is_string() ? op_value->get<std::string>() : std::string();
    if (request.is_object() && request.contains("id") && request["id"].is_string()) c->id = request["id"];

    std::vector<std::string> faults;
    {
      std::lock_guard lock(mu);
      faults = world.faults.for_op(op);
    }
    if (has_fault(faults, "close-silent")) return;
    if (has_fault(faults, "never-reply")) return wait_for_close(c->fd);
    // Slept before the world lock is taken, so other connections go on. Text that isn't a number
    // leaves wait at 0, and the clamp ends at ten minutes.
    if (std::string ms = fault_arg(faults, "delay"); !ms.empty()) {
      int wait = 0;
      std::from_chars(ms.data(), ms.data() + ms.size(), wait);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(wait, 0, 600000)));
    }

    std::unique_lock lock(mu);
    bool holds = op == "events" || op == "pair.start";
    // Checked before the world sees the request, so a refused pair.start leaves the current
    // pairing as it was.
    if (holds && subscribers.size() + (pair_waiter ? 1 : 0) >= kMaxHeld) {
      write_reply(*c, error_line(c->id, "busy", "Too many connections are open; try again later."), {});
      return;
    }
    // Handled here because the subscribers belong to the server. The raw line bypasses
    // render_reply, so the subscribers' faults don't alter it.
    if (op == "fake.push") {
      const Json& raw = request.contains("line") ? request["line"] : Json();
      if (!raw.is_string()) {
        write_reply(*c, error_line(c->id, "invalid-request", "fake.push needs a line."), {});
        return;
      }
      std::erase_if(subscribers, [&](const ConnPtr& s) { return !queue_locked(*s, {raw.get<std::string>() + "\n"}); });
      write_reply(*c, Json{{"type", "result"}, {"id", c->id}, {"result", Json{{"kind", "fake.ok"}}}}, {});
      return;
    }
    Answer answer;
    try {
      answer = world.handle(request);
    } catch (const nlohmann::json::exception& e) {
      // A fresh Answer discards effects and timers collected before the exception.
      answer = Answer{};
      answer.reply = error_line(c->id, "invalid-request", std::string("The stand-in couldn't read the request: ") + e.what());
    }
    // The request may have ended or replaced a pairing. Its timers go now, before fake.state
    // counts them and before new ones are scheduled.
    drop_ended_pairings_locked();
    if (op == "fake.state" && answer.reply.contains("result")) answer.reply["result"]["timers"] = timers.size();
    if (answer.keep == Keep::Stop) {
      write_reply(*c, answer.reply, {});
      say("stopping");
      remove_socket_and_exit(0);
    }
    write_reply(*c, answer.reply, faults);
    // Plays the whole pairing out under one hold of the lock. The answer's own timers are not
    // scheduled, because the pairing is resolved right here.
    if (answer.keep == Keep::AwaitPairing && has_fault(faults, "pair-sequence")) {
      Json status = world.status_wire();
      write_reply(*c, Json{{"type", "result"}, {"id", c->id}, {"result", Json{{"kind", "status"}, {"status", status}}}}, {});
      write_reply(*c, event(c->id, Json{{"kind", "status"}, {"status", status}}), {});
      c->phase = Phase::Held;
      pair_waiter = c;
      apply_locked(answer.effect);
      apply_locked(world.resolve_pairing("paired", "", world.pairing_serial));
      drop_ended_pairings_locked();
      return;
    }
    if (answer.keep == Keep::Subscribe) {
      // The wake descriptor must exist before the connection joins the subscribers, because
      // queue_locked writes to it. The reply went out under the same lock, so it precedes every
      // pushed event.
      c->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (c->wake < 0) return;
      c->faults = faults;
      c->phase = Phase::Held;
      subscribers.push_back(c);
      if (options.exit_after_subscribed_ms >= 0 && !exit_timer_set) {
        exit_timer_set = true;
        schedule_locked({options.exit_after_subscribed_ms, [](World&) -> Effect {
                           say("exiting as told");
                           remove_socket_and_exit(0);
                           return {};
                         }});
      }
    }
    if (answer.keep == Keep::AwaitPairing) {
      if (pair_waiter) shutdown(pair_waiter->fd, SHUT_RDWR);
      c->phase = Phase::Held;
      pair_waiter = c;
    }
    apply_locked(answer.effect);
    for (auto& t : answer.timers) schedule_locked(std::move(t));
    if (answer.keep == Keep::Close) return;
    // Waiting with the lock held would stop the other requests and the timers.
    lock.unlock();
    if (answer.keep == Keep::Subscribe) {
      serve_subscriber(c);
    } else {
      wait_for_close(c->fd);
    }
    lock.lock();
    // A later pair.start may have put its own connection here, and that one must stay.
    if (pair_waiter == c) pair_waiter.reset();
    std::erase(subscribers, c);
  }
};

// Connecting is the test, since a socket file can outlast its process. The caller must have
// checked that the path and its NUL fit in sun_path.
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
  if (auto made = zarn::make_private_dirs(state_dir); !made) {
    say("couldn't use the state directory " + state_dir + ": " + made.error());
    return 1;
  }
  std::string path = state_dir + "/control.sock";
  // An equal size is refused too, since the NUL needs a place: 108 bytes on Linux hold 107
  // characters.
  if (path.size() >= sizeof g_socket_path) {
    say("the socket path is too long: " + path);
    return 1;
  }
  if (daemon_answers(path)) {
    say("a daemon is already running on " + path);
    return 1;
  }
  // Nothing answered, so a leftover file is removed; bind would fail on an existing path.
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
  // The mode is set before listen, so no client can connect while the file still has its default
  // permissions.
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
  try {
    std::thread([server] { server->timer_loop(); }).detach();
  } catch (const std::system_error&) {
    say("couldn't start the timer thread");
    return 1;
  }
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
        // Without a free descriptor accept fails at once while the client stays queued, so the
        // pause keeps this loop from spinning.
        if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      say(std::string("accept failed: ") + std::strerror(errno));
      return 1;
    }
    // The kernel reports the connecting process's user; a connection from a different user is
    // closed without a reply.
    ucred peer{};
    socklen_t len = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid() ||
        options.refuse_connections) {
      close(fd);
      continue;
    }
    auto c = std::make_shared<Conn>();
    c->fd = fd;
    // On refusal the local reference is the last one, and its destructor closes the socket.
    if (!server->admit(c)) continue;
    try {
      std::thread([s = server, c] {
        s->connection(c);
        s->leave(c);
      }).detach();
    } catch (const std::system_error&) {
      server->leave(c);
    }
  }
}

}  // namespace standin
