#pragma once
// Whether the playground's stage runs on its own between inputs: a shown scene with a per-turn
// hook or trigger actions still to run, or a live story that says it is active.
#include "zarn/src/runtime/playground_state/playground_state.h"

namespace zarn {

bool playground_live_active(const PlaygroundState& s);

// One turn of the stage at runtime time `now`: a shown scene's due trigger actions, earliest
// first, then its per-turn hook. True when the scene's state changed.
bool playground_stage_tick(PlaygroundState& s, double now);

}  // namespace zarn
