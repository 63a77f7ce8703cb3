#pragma once
// Tab and Shift+Tab walk the tab order (first through the links of a focused text), wrapping at
// both ends; F6 and Shift+F6 jump between landmarks, back to the element last focused in each.
// Both only without Control, Alt or Super.
#include "zarn/src/runtime/input/key.h"
#include "zarn/src/runtime/input/turn_effects.h"

namespace zarn {

struct Runtime;

// True when the key was Tab or F6 and the step handled it.
bool tab_navigation_key(Runtime& rt, const KeyEvent& event, TurnEffects& effects);

}  // namespace zarn
