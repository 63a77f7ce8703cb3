/*
 * Keeps one subscription to the daemon open, forwards its statuses and provider lists to the UI,
 * and starts a daemon when a subscription can't be had. Each pass of the loop connects, reads
 * until the connection is over, reacts to how it finished and then sleeps. A connection closed
 * from the other end only produces a notice; a failed one may lead to a start, limited by an
 * interval, a hold flag and an explicit request in the client's shared state. A started daemon is
 * recorded in that shared state under its mutex.
 */
#include "app/src/daemon/events.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/src/daemon/daemon_log.h"
#include "app/src/daemon/paths.h"
#include "app/src/daemon/socket.h"

namespace vantorell {
namespace {

using Clock = std::chrono::steady_clock;

void notice(const DaemonClient& client, bool waiting, std::string text) {
  send_daemon_message(client, DaemonMessage{DaemonMessage::Notice{waiting, std::move(text)}});
}

// Ended means the stream reached its end; Failed covers no connection, an unsent request, a missed
// deadline and a read error. Only Failed can lead to a start attempt.
enum class Subscription { Ended, Failed };

// Connects, subscribes and forwards statuses and provider lists until the connection ends.
Subscription subscribe(const DaemonClient& client, const EventsConfig& config) {
  auto conn = connect_control_socket(client.control_socket, client.limits.connect);
  if (!conn.ok()) return Subscription::Failed;
  if (!write_whole_line(conn->writer.get(), encode_request_line("events", Op::Events), config.first_reply).ok())
    return Subscription::Failed;
  ReplyLineReader reader(conn->reader.get());
  // One fixed instant covers the wait for the first readable reply. Lines that can't be read as a
  // reply skip the reset below, so they don't extend it.
  std::optional<Clock::time_point> deadline = Clock::now() + config.first_reply;
  for (;;) {
    ReadLine line = reader.next(deadline);
    if (line.kind == ReadLine::Kind::End) return Subscription::Ended;
    if (line.kind != ReadLine::Kind::Line) return Subscription::Failed;
    auto reply = read_reply(line.text);
    if (!reply.ok()) continue;
    deadline.reset();
    if (auto* r = std::get_if<Reply::Result>(&reply->v)) {
      if (auto* s = std::get_if<ControlResult::Status>(&r->result.v))
        send_daemon_message(client, DaemonMessage{DaemonMessage::Status{std::move(s->status), std::nullopt}});
    } else if (auto* e = std::get_if<Reply::Event>(&reply->v)) {
      if (auto* s = std::get_if<ControlEvent::Status>(&e->event.v))
        send_daemon_message(client, DaemonMessage{DaemonMessage::Status{std::move(s->status), std::nullopt}});
      else if (auto* p = std::get_if<ControlEvent::Providers>(&e->event.v))
        send_daemon_message(client, DaemonMessage{DaemonMessage::Providers{std::move(p->providers)}});
    }
  }
}

}  // namespace

void start_daemon(const DaemonClient& client, const std::string& search_path, const StartOptions& options) {
  std::optional<DaemonCandidate> chosen;
  if (const char* override_path = env_value("VANTORELL_DAEMON")) {
    // Programs run only by absolute paths; a relative override names a file below the
    // working directory, as it would for any other path the user gives.
    std::error_code ec;
    // With the working directory /work, "bin/d" becomes /work/bin/d. If that can't be worked out,
    // the text is used as given. An override skips discovery and so also the minimum version
    // check.
    std::filesystem::path program = std::filesystem::absolute(override_path, ec);
    chosen = DaemonCandidate{ec ? std::filesystem::path(override_path) : program, std::nullopt, DaemonKind::Override};
  } else {
    auto shipped = options.shipped_path ? options.shipped_path() : shipped_daemon_path();
    chosen = choose_daemon(discover_daemon(shipped, search_path, client.state_dir, home_dir(), options.probe_limits));
    if (!chosen) return notice(client, false, kNotInstalledText);
    if (chosen->kind == DaemonKind::Shipped && std::getenv("APPIMAGE")) {
      // The image's mount goes away with the application; the daemon must outlive it.
      std::filesystem::path dir = chosen->path.parent_path();
      if (!dir.empty()) {
        // Copying the companions is best effort: a failure is ignored and the start goes on
        // without them.
        for (const char* companion : {"browse", "browse-LICENSE.txt"}) {
          std::error_code ec;
          if (std::filesystem::is_regular_file(dir / companion, ec)) (void)copy_to_state_bin(dir / companion, client.state_dir);
        }
        if (auto copy = copy_to_state_bin(chosen->path, client.state_dir); copy.ok()) chosen->path = *copy;
      }
    }
  }
  auto fail = [&](const std::string& why) { notice(client, false, "Couldn't start the daemon: " + why); };
  // Checked before the state directory or the log is touched, so a refused start creates neither
  // here.
  if (daemon_starts_refused()) return fail(kNoDaemonInRunText);
  if (auto made = make_private_dirs(client.state_dir); !made.ok()) return fail(made.error());
  auto log = open_daemon_log(client.state_dir);
  if (!log.ok()) return fail(log.error());
  zarn::ChildCommand command{chosen->path, {"start", "--foreground", "--app"}, path_for_program(chosen->path, search_path)};
  {
    // Held from the start on: a quit that comes while the daemon starts waits to see it ours, so
    // one that answers before it is recorded is not left running.
    std::unique_lock lock(client.shared->started_mutex);
    auto child = zarn::spawn_watched(command, log->get(), log->get());
    if (!child.ok()) {
      lock.unlock();
      return fail(child.error());
    }
    // The flag and the record below are set under the same lock as the spawn, so whoever takes the
    // mutex sees either no new daemon or a fully recorded one.
    client.shared->daemon_is_ours.store(true);
    std::vector<StartedDaemon>& earlier = client.shared->earlier_daemons;
    // The list is pruned first, then the previous daemon joins it if it still runs. This must come
    // before the assignment below, which would otherwise drop the only record of that process.
    std::erase_if(earlier, [](const StartedDaemon& d) { return !started_daemon_running(d); });
    if (auto& last = client.shared->started_daemon; last && started_daemon_running(*last))
      earlier.push_back(std::move(*last));
    client.shared->started_daemon = StartedDaemon{*chosen, child->pid, std::move(child->ended)};
  }
  notice(client, true, kStartingText);
}

void run_events_connection(DaemonClient client, EventsConfig config) {
  if (!config.now) config.now = [] { return Clock::now(); };
  if (!config.sleep) config.sleep = [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); };
  // Asked once, before the loop, so every start in this thread's life uses the same PATH.
  const std::string search_path = config.search_path ? *config.search_path : login_shell_path();
  // Empty until the first attempt, so the first failed pass may start a daemon at once.
  std::optional<Clock::time_point> last_start;

  while (!config.keep_running || config.keep_running()) {
    Subscription outcome = subscribe(client, config);
    if (outcome == Subscription::Ended) {
      notice(client, false, kDaemonStoppedText);
    } else if (!client.shared->hold_daemon_start.load(std::memory_order_acquire)) {
      // The exchange consumes the request, so one request gives one start. It is read only here,
      // so a request made during a hold or a live connection stays pending until a later failed
      // pass.
      bool asked = client.shared->start_daemon_now.exchange(false);
      auto now = config.now();
      // A clock that seems to have gone back counts as no time elapsed.
      bool too_soon = last_start && (now < *last_start || now - *last_start <= config.start_interval);
      // With a 30 second interval and a last start at 100 s, 110 s and exactly 130 s are too soon
      // and 131 s is not. An explicit request passes regardless and also restarts the interval.
      if (asked || !too_soon) {
        last_start = now;
        start_daemon(client, search_path, config.start);
      }
    }
    config.sleep(config.retry_sleep);
  }
}

bool spawn_events_thread(const DaemonClient& client) {
  try {
    // The thread is detached and may outlive the caller's object, so it captures its own copy of
    // the client.
    std::thread([client] { run_events_connection(client); }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace vantorell
