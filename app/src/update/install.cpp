#include "app/src/update/install.h"

#include <unistd.h>

#include <cerrno>

#include "app/src/daemon/stop.h"
#include "app/src/settings.h"
#include "app/src/update/stage.h"
#include "app/src/update/updater.h"
#include "zarn-base/src/child_process.h"
#include "zarn-base/src/log.h"
#include "zarn-base/src/os_error.h"
#include "zarn/src/platform/relaunch.h"

namespace vantorell {
namespace {

std::optional<StagedUpdate> take_staged(UpdaterShared& shared) {
  std::lock_guard lock(shared.lock);
  return std::exchange(shared.staged, std::nullopt);
}

// The daemon left running at the update was not this application's to stop.
bool daemon_kept(const AppState& state) {
  return connected_status(state.phase) != nullptr && !state.daemon_is_ours;
}

zarn::Status replace_app(const StagedUpdate& staged) {
  if (::rename(staged.staged_file.c_str(), staged.appimage.c_str()) != 0)
    return zarn::error(replace_error_text(zarn::os_error_text(errno)));
  return {};
}

}  // namespace

std::string replace_error_text(std::string_view why) {
  return "couldn't replace the app (" + std::string(why) + ")";
}

void restart_into_update(AppState& state, zarn::TurnEffects& requests, bool automatic) {
  if (!state.services || !state.services->updater) return;
  UpdaterShared& updater = *state.services->updater;
  const bool kept = daemon_kept(state);
  // Taken before anything is stopped: with nothing staged, the daemon's work goes on.
  std::optional<StagedUpdate> staged = take_staged(updater);
  auto fail = [&](const std::string& text, bool publish) {
    if (publish) publish_update_status(updater, UpdateStatus{UpdateStatus::CheckFailed{text}});
    state.services->client.shared->hold_daemon_start.store(false);
    state.update = UpdateStatus{UpdateStatus::CheckFailed{text}};
  };
  if (!staged) {
    state.update = UpdateStatus{UpdateStatus::CheckFailed{kNotReadyText}};
    return;
  }
  state.services->client.shared->hold_daemon_start.store(true);
  stop_daemon(state.services->client);
  if (auto replaced = replace_app(*staged); !replaced) return fail(replaced.error(), true);
  write_installed_record(updater.updates_dir, Installed{staged->version, kept});
  std::vector<std::string> args;
  if (automatic) args.push_back("--background");
  if (auto named = zarn::relaunch_set_target(staged->appimage, std::move(args)); !named)
    return fail(write_update_error_text(named.error()), true);
  // The hold stays: nothing may start the daemon again before this process has gone. The new
  // version starts once the run has ended and waits for this process to go.
  state.quit_done = true;
  zarn::raise_window_request(requests, zarn::kWindowRequestRestart);
}

void install_at_quit(AppState& state) {
  if (!state.services || !state.services->updater || !state.auto_update) return;
  UpdaterShared& updater = *state.services->updater;
  const bool kept = daemon_kept(state);
  std::optional<StagedUpdate> staged = take_staged(updater);
  if (!staged) return;
  if (auto replaced = replace_app(*staged); !replaced) {
    zarn::log_line("vantorell-connect", "couldn't install the update at quit: " + replaced.error());
    return;
  }
  write_installed_record(updater.updates_dir, Installed{staged->version, kept});
}

}  // namespace vantorell
