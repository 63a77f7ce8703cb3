#pragma once
// Stopping the daemon this application started, and restarting it after a hand-over.
#include <chrono>

#include "app/src/daemon/client.h"
#include "zarn-base/src/child_process.h"

namespace vantorell {

struct StopLimits {
  // How long "vantorell stop" may take before the daemon's process group gets SIGTERM: short,
  // so that a session logging out is not held by a daemon that does not answer.
  std::chrono::nanoseconds command = std::chrono::seconds(2);
  // How long the daemon has after SIGTERM before SIGKILL.
  std::chrono::nanoseconds grace = std::chrono::seconds(2);
  zarn::ChildLimits shell;
};

// Runs "<program> stop" for the daemon this application started (nothing when it started
// none). A stop that does not succeed (cannot run, does not finish in time, fails) while the
// daemon still runs ends the daemon's process group itself, so quitting never leaves a daemon
// behind or hangs.
void stop_daemon(const DaemonClient& client, const StopLimits& limits = {});

// stop_daemon on a thread of its own; waits at most `limit` for it and says whether it ended.
bool stop_daemon_within(const DaemonClient& client, std::chrono::nanoseconds limit, const StopLimits& limits = {});

// The restart thread's body: hold starts, stop, ask for a start at once, lift the hold.
void restart_daemon(DaemonClient client, const StopLimits& limits = {});

}  // namespace vantorell
