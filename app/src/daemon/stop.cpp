#include "app/src/daemon/stop.h"

#include <signal.h>

#include <cerrno>
#include <condition_variable>
#include <thread>

namespace vantorell {
namespace {

using Clock = std::chrono::steady_clock;

void end_group(const StartedDaemon& d, std::chrono::nanoseconds grace) {
  if (d.pid <= 0) return;
  kill(-d.pid, SIGTERM);
  auto deadline = Clock::now() + grace;
  while (started_daemon_running(d) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (started_daemon_running(d)) kill(-d.pid, SIGKILL);
}

}  // namespace

void stop_daemon(const DaemonClient& client, const StopLimits& limits) {
  std::optional<StartedDaemon> started;
  std::vector<StartedDaemon> earlier;
  {
    // Taken before the daemon is looked at: a start under way is seen through.
    std::lock_guard lock(client.shared->started_mutex);
    if (!client.shared->daemon_is_ours.load()) return;
    started = client.shared->started_daemon;
    earlier = client.shared->earlier_daemons;
  }
  if (!started) return;
  std::string search_path = login_shell_path(limits.shell);
  if (daemon_starts_refused()) return;
  const auto& program = started->candidate.path;
  zarn::ChildLimits wait;
  wait.limit = limits.command;
  const zarn::ChildRun run = zarn::run_and_wait(zarn::ChildCommand{program, {"stop"}, path_for_program(program, search_path)}, wait);
  // A stop that failed in any way (it could not run, timed out, was killed, or said it failed)
  // leaves the daemon to us: one still running is ended as after a time-out.
  const bool stopped = run.outcome == zarn::ChildOutcome::Exited && run.exit_code == 0;
  if (!stopped && started_daemon_running(*started)) end_group(*started, limits.grace);
  // An older start of ours that still runs is one that stopped answering: it ends as after a
  // stop that failed.
  for (const StartedDaemon& d : earlier)
    if (started_daemon_running(d)) end_group(d, limits.grace);
}

bool stop_daemon_within(const DaemonClient& client, std::chrono::nanoseconds limit, const StopLimits& limits) {
  struct Done {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  try {
    std::thread([client, limits, done] {
      stop_daemon(client, limits);
      std::lock_guard lock(done->mu);
      done->done = true;
      done->cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    stop_daemon(client, limits);
    return true;
  }
  std::unique_lock lock(done->mu);
  return done->cv.wait_for(lock, limit, [&] { return done->done; });
}

void restart_daemon(DaemonClient client, const StopLimits& limits) {
  client.shared->hold_daemon_start.store(true);
  stop_daemon(client, limits);
  client.shared->start_daemon_now.store(true);
  // Released after the request, so a thread that sees the hold lifted also sees the request.
  client.shared->hold_daemon_start.store(false, std::memory_order_release);
}

}  // namespace vantorell
