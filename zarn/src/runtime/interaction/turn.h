#pragma once
// One turn of a window's runtime with an explicit split of its time step: the clocks and timers,
// the controller, the queued interactions dispatched in arrival order (with a commit before a
// keyboard interaction while a state change is pending), the commit decision and the main
// commit, the scroll requests served against the committed layout, then the frame update. The
// result says whether the next frame is wanted soon.
#include <cstdint>

#include "zarn/src/runtime/input/turn_effects.h"

namespace zarn {

struct Runtime;

// `total` = `catch_up` + `step`, all seconds. Only `frame_turn` calls it.
bool interaction_turn(Runtime& rt, double total, double catch_up, double step);

// The turn's planned commits (before a key and the main one) with their reason word.
void turn_commit(Runtime& rt, TurnEffects& effects, uint16_t reasons);

// Whether the layout class (11, 12, 13, 14) or the keyboard class (1, 25, 26, 27, 30, 31, 32)
// holds an interaction variant.
bool layout_class(size_t variant);
bool keyboard_class(size_t variant);

}  // namespace zarn
