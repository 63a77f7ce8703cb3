/*
 * Drains the update queue into one AppTurn and opens the URLs the per-turn callback left.
 */
#include "zarn/src/app/app_turn.h"

#include "zarn/src/platform/open_url.h"

namespace zarn {

AppTurn app_turn(AnyAppSpec& spec, void* state) {
  AppTurn turn;
  for (auto& update : app_updates_take(*spec.queue)) {
    // The call stands left of ||, so an earlier true never skips an update.
    turn.changed = update(state) || turn.changed;
    ++turn.updates;
  }
  turn.window = window_requests_take(*spec.queue);
  if (spec.per_turn) turn.changed = spec.per_turn(state, turn.effects) || turn.changed;
  open_urls(turn.effects.urls);
  return turn;
}

}  // namespace zarn
