#pragma once
// The X11 back end: passive key grabs on every screen's root window, with the Caps Lock and
// Num Lock variants, and the "zarn-shortcuts-x11" thread that reads key events, drops
// auto-repeats and reports each grabbed press.
#include <cstdint>
#include <optional>
#include <vector>

#include "zarn/src/shortcuts/backend.h"

namespace zarn {

// Connects to the default display; Unsupported when there is none.
ShortcutSpawned x11_backend_spawn(ShortcutActivated on_activated);

// The mask of a chord's modifiers in X11 terms (Shift 1, Control 4, Mod1 8, Mod4 64).
uint16_t x11_modifier_mask(uint8_t modifiers);
// base, base|Lock, base|NumLock, base|NumLock|Lock, ascending without repeats.
std::vector<uint16_t> x11_modifier_variants(uint16_t base, uint16_t num_lock_mask);
// The X key code of a chord's key (Linux code + 8), none outside [min, max].
std::optional<uint8_t> x11_keycode(uint8_t key, uint8_t min_keycode, uint8_t max_keycode);

// X11 auto-repeat arrives as a release and a press with the same time stamp.
struct X11RepeatFilter {
  std::vector<uint8_t> held;
  std::optional<std::pair<uint32_t, uint8_t>> pending_release;  // time, keycode
};
// True for a new press; a release always answers false.
bool x11_key_repeat_filter(X11RepeatFilter& f, uint32_t time, uint8_t keycode, bool press);

}  // namespace zarn
