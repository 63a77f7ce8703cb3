#pragma once
// Tab and Shift+Tab walk the tab order (first through the links of a focused text), wrapping at
// both ends; F6 and Shift+F6 jump between landmarks, back to the element last focused in each.
// Both only without Control, Alt or Super.
#include <string>

#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/records/turn_effects.h"
#include "zarn/src/runtime/input/input_view.h"

namespace zarn {

// Focus moved by a key: the element takes focus with the ring and is scrolled into view.
void focus_and_reveal(const InputView& iv, const std::string& key, TurnEffects& effects);

// True when the key was Tab or F6 and the step handled it.
bool tab_navigation_key(const InputView& iv, const KeyEvent& event, TurnEffects& effects);

}  // namespace zarn
