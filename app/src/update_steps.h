#pragma once
// The controller turn's steps that act on the self-update and the daemon copy: the queued app
// actions, the automatic restart into a staged update, the automatic hand-over, and the
// install at quit.
#include "app/src/state.h"
#include "zarn/src/runtime/input/turn_effects.h"

namespace vantorell {

// Steps 9 to 11; true when app actions ran.
bool update_steps(AppState& state, zarn::TurnEffects& requests);
// Inside the quit step, after the daemon was stopped.
void install_at_quit(AppState& state);

}  // namespace vantorell
