#pragma once
// What the keyboard keeps between keys: the modifier tracker, the type-ahead buffer, the target
// of the last key press and the modifiers the application last heard.
#include <cstdint>
#include <optional>
#include <string>

#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/input/key_rules.h"
#include "zarn/src/runtime/input/modifier_tracker.h"

namespace zarn {

// The focus at the last key press made outside a composition, with presses still to release.
struct KeyDownTarget {
  std::optional<std::string> focus_path;
  uint32_t presses = 0;
};

struct KeyboardState {
  ModifierTracker modifiers;
  std::optional<TypeaheadBuffer> typeahead;
  std::optional<KeyDownTarget> key_down_target;
  Modifiers reported_modifiers;  // what the application's modifiers report last heard
};

}  // namespace zarn
