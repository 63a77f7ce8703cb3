#include "app/src/update_steps.h"

#include "app/src/texts.h"
#include "app/src/tray/window.h"
#include "app/src/update/daemon_copy.h"
#include "app/src/update/install.h"
#include "app/src/update/updater.h"

namespace vantorell {
namespace {

bool idle_activity(const AppState& state) {
  const Status* status = connected_status(state.phase);
  return status && status->activity && status->activity->idle();
}

// Nobody looks: automatic updates are on and the window is hidden.
bool quiet(const AppState& state) {
  return state.auto_update && window_shared().visibility.load() == 0;
}

bool quitting(const zarn::TurnEffects& requests) {
  return requests.window_request == zarn::kWindowRequestQuit ||
         requests.window_request == zarn::kWindowRequestRestart;
}

void run_app_action(AppState& state, zarn::TurnEffects& requests, uint8_t code) {
  switch (code) {
    case static_cast<uint8_t>(AppAction::CheckNow):
      if (state.services && state.services->updater) request_update_check(*state.services->updater);
      break;
    case static_cast<uint8_t>(AppAction::RestartToUpdate):
      restart_into_update(state, requests, false);
      break;
    default:
      hand_over_daemon(state);
      break;
  }
}

bool automatic_restart_due(const AppState& state) {
  if (!state.update || !std::holds_alternative<UpdateStatus::Staged>(state.update->v) ||
      !quiet(state))
    return false;
  return !state.daemon_is_ours || std::holds_alternative<ConnectionPhase::Problem>(state.phase.v) ||
         idle_activity(state);
}

bool automatic_hand_over_due(const AppState& state) {
  auto newer = newer_daemon_copy(state);
  bool staged = state.update && std::holds_alternative<UpdateStatus::Staged>(state.update->v);
  return newer && state.daemon_is_ours && !staged && state.daemon_handover_version != newer &&
         quiet(state) && idle_activity(state);
}

}  // namespace

bool update_steps(AppState& state, zarn::TurnEffects& requests) {
  // 9. App actions, in the order they were queued.
  auto actions = std::exchange(state.app_actions, {});
  for (uint8_t code : actions) run_app_action(state, requests, code);

  // A turn that already ends the application starts nothing more: a second restart would
  // find nothing staged and lift the hold on daemon starts while the application goes down.
  if (quitting(requests)) return !actions.empty();
  // 10. Restart into a staged update while nobody looks and nothing of the daemon's runs.
  if (automatic_restart_due(state)) {
    restart_into_update(state, requests, true);
    return !actions.empty();
  }
  // 11. Hand over to a newer daemon copy under the same rule.
  if (automatic_hand_over_due(state)) hand_over_daemon(state);
  return !actions.empty();
}

}  // namespace vantorell
