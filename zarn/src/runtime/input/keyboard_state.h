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

// Keys typed into a text field that are still down: their releases reach no key-up handler.
// `Released`: the last of them went up while the field kept the focus; the next release
// outside a field only ends the run.
struct TypingRun {
  enum class State : uint8_t { Idle, Released, Held } state = State::Idle;
  uint32_t held = 0;
};

struct KeyboardState {
  ModifierTracker modifiers;
  std::optional<TypeaheadBuffer> typeahead;
  std::optional<KeyDownTarget> key_down_target;
  // The activation key held down, with the focus it went down on: its auto-repeats that would
  // land elsewhere are dropped.
  std::optional<LastKeyDown> held_key;
  TypingRun typing_run;
  // The composition the window's own text-input handler was last given; none when empty.
  std::optional<WipingString> text_input_composition;
  Modifiers reported_modifiers;  // what the application's modifiers report last heard
};

}  // namespace zarn
