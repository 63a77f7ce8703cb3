#pragma once
// The part of the application that every thread talking to the daemon gets a copy of.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/src/daemon/channel.h"
#include "app/src/daemon/discovery.h"
#include "app/src/daemon/messages.h"

namespace vantorell {

using Waker = std::function<void()>;

// The daemon process the events thread started: the program as run, and its process id
// (its process group too), so a stop that fails or hangs can still end it. `ended` turns true
// once the process has exited and been reaped.
struct StartedDaemon {
  DaemonCandidate candidate;
  pid_t pid = 0;
  std::shared_ptr<const std::atomic<bool>> ended;
};

// Whether the started process may still run: until it is reaped its id is still its own.
bool started_daemon_running(const StartedDaemon& d);

// Shared by every copy of a client; flags are atomic, the record is behind its mutex.
struct DaemonShared {
  std::atomic<bool> daemon_is_ours{false};
  std::atomic<bool> hold_daemon_start{false};
  std::atomic<bool> start_daemon_now{false};
  std::mutex started_mutex;
  std::optional<StartedDaemon> started_daemon;
  // Daemons started before the recorded one and still running then: a daemon that stops
  // answering gets a new start, which leaves at once while the old one holds the socket, and
  // quitting ends the old one too.
  std::vector<StartedDaemon> earlier_daemons;
};

// How long a request waits for the daemon. A daemon that accepts and never answers must
// not pin a thread for good.
struct RequestLimits {
  // Connecting, for requests and the events subscription alike.
  std::chrono::nanoseconds connect = std::chrono::seconds(5);
  std::chrono::nanoseconds answer = std::chrono::seconds(30);
  // pair.start waits for the outcome until the code expires, and this much longer.
  std::chrono::nanoseconds pairing_margin = std::chrono::seconds(30);
  // Request threads alive at once; beyond it a request fails at once.
  int max_threads = 32;
};

struct DaemonClient {
  Sender<DaemonMessage> sender;
  std::filesystem::path control_socket;
  std::filesystem::path state_dir;
  std::shared_ptr<const Waker> waker;
  std::shared_ptr<DaemonShared> shared;
  RequestLimits limits;
};

DaemonClient make_daemon_client(Sender<DaemonMessage> sender, const std::filesystem::path& state_dir, Waker waker);

// Sends, then wakes the UI thread; when the receiver is gone the message is dropped and
// nothing is woken.
void send_daemon_message(const DaemonClient& client, DaemonMessage message);

// Set at start-up in demo mode and in tooling runs: no daemon is ever started or stopped.
extern std::atomic<bool> no_daemon;
extern std::atomic<bool> tooling_run_requested;
inline bool daemon_starts_refused() { return no_daemon.load() || tooling_run_requested.load(); }

}  // namespace vantorell
