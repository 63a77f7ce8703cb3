#pragma once
// One commit of a turn: the build turns the application's state into a new laid-out element
// table, and commit apply carries the window's retained state over to it with the turn's
// requests. Afterwards the change flags are clear (commit apply may ask for another rebuild).
#include "zarn/src/runtime/input/turn_effects.h"

namespace zarn {

struct Runtime;

void commit_drive(Runtime& rt, TurnEffects& effects);

}  // namespace zarn
