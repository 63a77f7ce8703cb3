/*
 * Builds the client that daemon threads copy, tells whether a started daemon may still run, and
 * posts messages to the application.
 */
#include "app/src/daemon/client.h"

#include <signal.h>

#include <cerrno>

namespace vantorell {

std::atomic<bool> no_daemon{false};
std::atomic<bool> tooling_run_requested{false};

DaemonClient make_daemon_client(Sender<DaemonMessage> sender, const std::filesystem::path& state_dir, Waker waker) {
  DaemonClient c;
  c.sender = std::move(sender);
  c.control_socket = state_dir / "control.sock";
  c.state_dir = state_dir;
  c.waker = std::make_shared<const Waker>(std::move(waker));
  c.shared = std::make_shared<DaemonShared>();
  return c;
}

bool started_daemon_running(const StartedDaemon& d) {
  if (d.ended) return !d.ended->load();
  // Signal 0 sends nothing and just tests the id. Failures other than ESRCH, such as EPERM, count
  // as still running.
  return !(kill(d.pid, 0) != 0 && errno == ESRCH);
}

void send_daemon_message(const DaemonClient& client, DaemonMessage message) {
  if (!client.sender.send(std::move(message))) return;
  if (client.waker && *client.waker) (*client.waker)();
}

}  // namespace vantorell
