#pragma once
// The application's per-turn callback: the one place where the state meets the outside world.
// It folds the daemon's messages into the state, keeps the lists fresh, opens the pages asked
// for, turns the queued requests into request threads, and carries out what needs the disk, a
// process or the tray. It never waits for the daemon.
#include <chrono>
#include <cstdint>

#include "app/src/state.h"
#include "zarn/src/runtime/records/turn_effects.h"

namespace vantorell {

struct TurnClock {
  uint64_t wall_ms = 0;  // ms since 1970
  std::chrono::steady_clock::time_point now;
};
TurnClock turn_clock_now();

// Runs the turn's thirteen steps; true when the view must be built again.
bool controller_turn(AppState& state, zarn::TurnEffects& requests);
bool controller_turn_at(AppState& state, zarn::TurnEffects& requests, const TurnClock& clock);

// Folds one message into the state (step 1 of the turn).
void apply_daemon_message(AppState& state, DaemonMessage message);

}  // namespace vantorell
