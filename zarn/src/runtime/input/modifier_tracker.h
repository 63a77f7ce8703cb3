#pragma once
// Which side-specific modifier keys are down, and the `Modifier` key events their changes make:
// a press or release of a modifier key, a modifier state that lost a family whose release went
// missing, and a lost keyboard that releases everything.
#include <cstdint>
#include <optional>
#include <vector>

#include "zarn/src/keys/key.h"

namespace zarn {

struct ModifierTracker {
  uint16_t held = 0;  // bit n = ModifierKey n
  Modifiers flags;    // as last known
  bool enabled = true;
};

struct ModifierChanges {
  uint16_t pressed = 0;
  uint16_t released = 0;
};

// The modifier key a physical code stands for.
std::optional<ModifierKey> modifier_key_of_code(uint8_t code);
// A modifier key or Caps Lock: such presses never start a typing run nor record a repeat guard.
bool modifier_or_caps_code(uint8_t code);

// What the input presses and releases, judged against the tracker's last flags.
ModifierChanges modifier_changes(const ModifierTracker& tracker, const KeyInput& input);

// Updates the tracker; one event per changed key in key order, each with its own family's flags
// recomputed from what is held. Under `suppress` presses are neither recorded nor told.
std::vector<KeyEvent> modifier_key_events(ModifierTracker& tracker, const KeyInput& input, bool suppress);

}  // namespace zarn
