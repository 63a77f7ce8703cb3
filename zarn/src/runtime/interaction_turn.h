#pragma once
// One turn of a window's runtime with an explicit split of its time step: the clocks and timers,
// the controller, the queued interactions dispatched in arrival order (with a commit before a
// keyboard interaction while a state change is pending), the commit decision and the main
// commit, the scroll requests served against the committed layout, then the frame update. The
// result says whether the next frame is wanted soon.
#include <cstdint>

#include "zarn/src/runtime/forward.h"
#include "zarn/src/runtime/records/turn_effects.h"

namespace zarn {

struct Interaction;

// `total` = `catch_up` + `step`, all seconds. Only `frame_turn` calls it.
bool interaction_turn(Runtime& rt, double total, double catch_up, double step);

// The turn's planned commits (before a key and the main one) with their reason word.
void turn_commit(Runtime& rt, TurnEffects& effects, uint16_t reasons);

// Whether an interaction is of the layout class (virtual ranges and layout reads) or the
// keyboard class (keys, edits, pastes and file drops).
bool layout_class(const Interaction& i);
bool keyboard_class(const Interaction& i);

}  // namespace zarn
