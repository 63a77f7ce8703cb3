#pragma once
// The events thread: the one long-lived subscription to the daemon, and the only place
// where the application starts the daemon program.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/src/daemon/client.h"
#include "zarn-base/src/child_process.h"

namespace vantorell {

inline constexpr const char* kDaemonStoppedText = "The Vantorell daemon stopped.";
inline constexpr const char* kNotInstalledText =
    "The vantorell daemon isn't installed. Reinstall the app or run npm install -g @vantorell/cli.";
inline constexpr const char* kStartingText = "Starting Vantorell…";
inline constexpr const char* kNoDaemonInRunText = "Headless runs and tests never start a vantorell daemon.";

// How a start finds its program; the defaults are the real ones.
struct StartOptions {
  zarn::ChildLimits probe_limits;
  // The copy shipped with the application; by default the one beside the running executable.
  std::function<std::optional<std::filesystem::path>()> shipped_path;
};

// The loop's clock, sleep and limits; the defaults are the real ones, tests shorten them.
struct EventsConfig {
  std::chrono::nanoseconds retry_sleep = std::chrono::milliseconds(700);
  std::chrono::nanoseconds start_interval = std::chrono::seconds(30);
  // The subscription's first reply; later replies come only on changes and are waited for
  // without a limit.
  std::chrono::nanoseconds first_reply = std::chrono::seconds(30);
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::nanoseconds)> sleep;
  // Asked before every pass; the real thread never ends.
  std::function<bool()> keep_running;
  // The PATH to search; none asks the login shell.
  std::optional<std::string> search_path;
  StartOptions start;
};

// The thread's body; returns only when `keep_running` says so.
void run_events_connection(DaemonClient client, EventsConfig config = {});

// One start attempt: choose the program, start it detached with its output in daemon.log,
// and report the outcome as a notice.
void start_daemon(const DaemonClient& client, const std::string& search_path, const StartOptions& options = {});

// Starts the events thread; false when no thread could be had.
bool spawn_events_thread(const DaemonClient& client);

}  // namespace vantorell
