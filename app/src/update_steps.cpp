#include "app/src/update_steps.h"

namespace vantorell {

bool update_steps(AppState& state, zarn::TurnEffects&) {
  // Nothing reports an update yet, so no entry offers a restart or a hand-over, and a check
  // has no updater to ask.
  bool ran = !state.app_actions.empty();
  state.app_actions.clear();
  return ran;
}

void install_at_quit(AppState&) {}

}  // namespace vantorell
