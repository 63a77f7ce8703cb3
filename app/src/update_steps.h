#pragma once
// The controller turn's steps that act on the self-update and the daemon copy: the queued app
// actions, the automatic restart into a staged update and the automatic hand-over. The
// install at quit is the quit step's (update/install.h).
#include "app/src/state.h"
#include "zarn/src/runtime/records/turn_effects.h"

namespace vantorell {

// Steps 9 to 11; true when app actions ran.
bool update_steps(AppState& state, zarn::TurnEffects& requests);

}  // namespace vantorell
