#pragma once
// A global shortcut's chord (one of 86 physical keys with Ctrl, Alt, Shift and Super bits), the
// forms it is written in (trigger text, the portal's trigger, key-cap parts, the in-window
// match) and the one error every shortcut operation answers with. Pure data, no desktop.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zarn/src/keys/key.h"

namespace zarn {

namespace shortcut_modifier {
inline constexpr uint8_t kCtrl = 1;
inline constexpr uint8_t kAlt = 2;
inline constexpr uint8_t kShift = 4;
inline constexpr uint8_t kSuper = 8;
}  // namespace shortcut_modifier

// The key is the window layer's physical key code.
struct Shortcut {
  uint8_t key = 0;
  uint8_t modifiers = 0;
  bool operator==(const Shortcut&) const = default;
};

struct ShortcutKeyRow {
  uint8_t code;            // the window layer's physical key code
  std::string_view name;   // "a", "f12", "pagedown", "bracketleft"
  uint8_t linux_code;      // the kernel's input event code
};

// The 86 rows in their fixed order: a–z, 0–9, f1–f24, then the named keys.
std::span<const ShortcutKeyRow> shortcut_key_table();
// None for a key outside the table.
const ShortcutKeyRow* shortcut_key_row(uint8_t code);
bool shortcut_key_valid(uint8_t code);
bool shortcut_key_is_function(uint8_t code);

namespace shortcut_error {
struct AlreadyRegistered { bool operator==(const AlreadyRegistered&) const = default; };
struct Unsupported { bool operator==(const Unsupported&) const = default; };
struct InvalidAccelerator {
  std::string text;
  bool operator==(const InvalidAccelerator&) const = default;
};
struct AppNotRunning { bool operator==(const AppNotRunning&) const = default; };
struct UnknownRegistration { bool operator==(const UnknownRegistration&) const = default; };
struct PermissionDeclined { bool operator==(const PermissionDeclined&) const = default; };
struct Backend {
  std::string text;
  bool operator==(const Backend&) const = default;
};
}  // namespace shortcut_error

using ShortcutError =
    std::variant<shortcut_error::AlreadyRegistered, shortcut_error::Unsupported, shortcut_error::InvalidAccelerator,
                 shortcut_error::AppNotRunning, shortcut_error::UnknownRegistration,
                 shortcut_error::PermissionDeclined, shortcut_error::Backend>;

std::string shortcut_error_text(const ShortcutError& e);

// Success, or the error.
using ShortcutStatus = std::optional<ShortcutError>;

// "ctrl+shift+k": the set modifiers in the order ctrl, alt, shift, super, then the key's name.
std::string shortcut_trigger_text(Shortcut s);
// "CTRL+SHIFT+k", "ALT+Prior", "LOGO+F5": the form the portal takes as a preferred trigger.
std::string shortcut_portal_trigger(Shortcut s);
// "Ctrl", "Shift", "K": the parts a key-cap display shows.
std::vector<std::string> shortcut_display_text(Shortcut s);
// "Ctrl" (ctrl or the command flag), "Alt", "Shift", "Super" for what is held.
std::vector<std::string> shortcut_modifier_names(const Modifiers& m);
// Whether a window's key press triggers the chord; only one-character keys ever match.
bool shortcut_matches_key(Shortcut s, const KeyEvent& event);

// The key's own forms, from its name: "Page Down", "←", "F12", "A"; "Prior", "apostrophe".
std::string shortcut_key_display(std::string_view name);
std::string shortcut_key_portal_keysym(std::string_view name);

}  // namespace zarn
