#include "app/src/later_steps.h"

#include "app/src/daemon/paths.h"
#include "app/src/daemon/stop.h"
#include "app/src/settings.h"
#include "app/src/tray/service.h"
#include "app/src/update/install.h"

namespace vantorell {

bool launch_at_login_step(AppState& state) {
  if (!std::exchange(state.launch_at_login_dirty, false)) return false;
  auto program = program_path();
  zarn::Status written = program ? write_autostart_entry(home_dir(), state.launch_at_login, *program)
                                 : zarn::Status(zarn::error(program.error()));
  if (!written) {
    state.launch_at_login = launch_at_login_enabled(home_dir());
    state.notice = written.error();
  }
  return true;
}

void settings_step(AppState& state) {
  if (!std::exchange(state.settings_dirty, false) || !state.services) return;
  if (auto saved = save_settings(state.services->state_dir, Settings{state.auto_update}); !saved)
    state.notice = "Couldn't save the setting: " + saved.error();
}

void quit_services(AppState& state) {
  if (!state.services || std::exchange(state.quit_done, true)) return;
  state.services->client.shared->hold_daemon_start.store(true);
  // Bounded: a stop that hangs ends the daemon's process group instead.
  stop_daemon(state.services->client);
  install_at_quit(state);
}

void quit_step(AppState& state, zarn::TurnEffects& requests) {
  if (!std::exchange(state.quit_requested, false)) return;
  quit_services(state);
  zarn::raise_window_request(requests, zarn::kWindowRequestQuit);
}

void tray_step(const AppState& state) { tray_refresh(state); }

}  // namespace vantorell
