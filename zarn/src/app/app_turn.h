#pragma once
// One turn of the application outside its view: the updates other threads posted, in posting
// order, then the per-turn callback. Both runs share it: the window-less dispatch and the
// windowed host.
#include "zarn/src/tooling/any_app_spec.h"

namespace zarn {

struct AppTurn {
  WindowRequests window;  // what was asked of the window since the last turn
  TurnEffects effects;    // what the per-turn callback asked for
  bool changed = false;   // an update or the callback changed the state
  size_t updates = 0;     // the posted updates applied
};

AppTurn app_turn(AnyAppSpec& spec, void* state);

}  // namespace zarn
