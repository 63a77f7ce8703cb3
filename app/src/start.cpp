#include "app/src/start.h"

#include <thread>

#include "app/src/daemon/paths.h"
#include "app/src/daemon/stop.h"
#include "app/src/settings.h"
#include "app/src/update/start_updater.h"
#include "app/src/wordmark.h"
#include "zarn/src/platform/display_lost.h"

namespace vantorell {
namespace {

constexpr const char* kNoEventsThreadText = "Couldn't start the connection to the daemon.";

bool start_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void refresh_autostart(AppState& state) {
  auto program = program_path();
  if (!program) {
    state.notice = program.error();
    return;
  }
  const auto home = home_dir();
  // Rewritten at every start, so the entry always starts the program that runs now.
  if (!launch_at_login_enabled(home)) return;
  if (auto written = write_autostart_entry(home, true, *program); !written) state.notice = written.error();
}

}  // namespace

void start_background_services(AppState& state, std::shared_ptr<const zarn::Waker> waker,
                               const BackgroundOptions& options) {
  std::function<void()> ready = options.wordmark_ready;
  if (!ready) ready = [waker] {
      if (waker && *waker) (*waker)();
    };
  state.wordmark = load_wordmark(std::move(ready));
  refresh_autostart(state);
  auto [sender, receiver] = make_channel<DaemonMessage>();
  const auto dir = state_dir();
  DaemonClient client = make_daemon_client(sender, dir, [waker] {
    if (waker && *waker) (*waker)();
  });
  // The client is built first so that the updater knows the daemon this application starts.
  auto updater = options.updater ? start_updater(sender, waker, dir, client.shared, *options.updater)
                                 : start_updater(sender, waker, dir, client.shared);
  state.updates_enabled = updater != nullptr;

  bool events_started = options.events
                            ? start_thread([client, config = *options.events] { run_events_connection(client, config); })
                            : spawn_events_thread(client);
  if (!events_started) state.phase = ConnectionPhase{ConnectionPhase::Problem{kNoEventsThreadText}};
  if (options.ticker && waker) {
    // A missed ticker only delays the periodic refresh until the next wake-up.
    (void)start_thread([waker] {
      for (;;) {
        std::this_thread::sleep_for(kTickerInterval);
        (*waker)();
      }
    });
  }
  // A session whose X server goes first ends the program inside Xlib, with no quit: the daemon
  // this copy started stops there, as at the tray's Quit.
  zarn::display_lost_hook_set([client] {
    client.shared->hold_daemon_start.store(true);
    stop_daemon(client);
  });
  state.services = Services{std::move(client), std::move(receiver), dir, std::chrono::steady_clock::now(),
                            std::move(updater)};
}

}  // namespace vantorell
