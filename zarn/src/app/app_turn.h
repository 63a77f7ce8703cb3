#pragma once
// One turn of the application outside its view: the updates other threads posted, in posting
// order, then the per-turn callback. Both runs share it: the window-less dispatch and the
// windowed host.
#include "zarn/src/app/app_spec.h"
#include "zarn/src/platform/open_url.h"

namespace zarn {

struct AppTurn {
  WindowRequests window;  // what was asked of the window since the last turn
  TurnEffects effects;    // what the per-turn callback asked for
  bool changed = false;   // an update or the callback changed the state
};

template <class State>
AppTurn app_turn(AppSpec<State>& spec, State& state) {
  AppTurn turn;
  for (auto& update : app_updates_take(*spec.queue)) turn.changed = update(state) || turn.changed;
  turn.window = window_requests_take(*spec.queue);
  if (spec.per_turn) turn.changed = spec.per_turn(state, turn.effects) || turn.changed;
  open_urls(turn.effects.urls);
  return turn;
}

}  // namespace zarn
