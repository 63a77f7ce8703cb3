#pragma once
// The framework's own key values: a `Key` with the `Modifiers` active when it was produced (a
// `KeyEvent`), and `KeyInput`, the compact record of one window keyboard event. Handlers, key
// handling and the interaction queue speak only these types, never the windowing library's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "zarn-base/src/wiping_string.h"

namespace zarn {

enum class ModifierKey : uint8_t {
  ShiftLeft = 0,
  ShiftRight,
  ControlLeft,
  ControlRight,
  AltLeft,
  AltRight,
  SuperLeft,
  SuperRight,
  Fn,
};

// `command` is the shortcut modifier; on this platform it always equals `control`.
struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool command = false;
  bool super = false;
  bool operator==(const Modifiers&) const = default;
};

namespace key {
struct Text {
  WipingString text;  // Space gives " "; typed text may be a password
  bool operator==(const Text&) const = default;
};
struct Enter { bool operator==(const Enter&) const = default; };
struct Backspace { bool operator==(const Backspace&) const = default; };
struct Delete { bool operator==(const Delete&) const = default; };
struct Left { bool operator==(const Left&) const = default; };
struct Right { bool operator==(const Right&) const = default; };
struct Up { bool operator==(const Up&) const = default; };
struct Down { bool operator==(const Down&) const = default; };
struct Home { bool operator==(const Home&) const = default; };
struct End { bool operator==(const End&) const = default; };
struct PageUp { bool operator==(const PageUp&) const = default; };
struct PageDown { bool operator==(const PageDown&) const = default; };
struct Insert { bool operator==(const Insert&) const = default; };
struct PrintScreen { bool operator==(const PrintScreen&) const = default; };
struct ScrollLock { bool operator==(const ScrollLock&) const = default; };
struct Pause { bool operator==(const Pause&) const = default; };
struct Escape { bool operator==(const Escape&) const = default; };
struct Tab { bool operator==(const Tab&) const = default; };
// A character typed while Control is held.
struct Command {
  char32_t character = 0;
  bool operator==(const Command&) const = default;
};
struct Function {
  uint8_t number = 1;  // 1 to 24
  bool operator==(const Function&) const = default;
};
struct ContextMenu { bool operator==(const ContextMenu&) const = default; };
// Made by keyboard entry when a modifier key goes down or up, never by the window layer.
struct Modifier {
  ModifierKey modifier = ModifierKey::ShiftLeft;
  bool pressed = false;
  bool operator==(const Modifier&) const = default;
};
}  // namespace key

using Key = std::variant<key::Text, key::Enter, key::Backspace, key::Delete, key::Left, key::Right, key::Up,
                         key::Down, key::Home, key::End, key::PageUp, key::PageDown, key::Insert,
                         key::PrintScreen, key::ScrollLock, key::Pause, key::Escape, key::Tab, key::Command,
                         key::Function, key::ContextMenu, key::Modifier>;

struct KeyEvent {
  Key key;
  Modifiers modifiers;
  bool operator==(const KeyEvent&) const = default;
};

// Physical key codes with a meaning of their own (the windowing layer's numbering); 255 = none.
namespace key_code {
inline constexpr uint8_t kNone = 255;
inline constexpr uint8_t kAltLeft = 50;
inline constexpr uint8_t kAltRight = 51;
inline constexpr uint8_t kCapsLock = 53;
inline constexpr uint8_t kControlLeft = 55;
inline constexpr uint8_t kControlRight = 56;
inline constexpr uint8_t kEnter = 57;
inline constexpr uint8_t kSuperLeft = 58;
inline constexpr uint8_t kSuperRight = 59;
inline constexpr uint8_t kShiftLeft = 60;
inline constexpr uint8_t kShiftRight = 61;
inline constexpr uint8_t kSpace = 62;
inline constexpr uint8_t kNumpadEnter = 101;
inline constexpr uint8_t kEscape = 114;
inline constexpr uint8_t kFn = 115;
}  // namespace key_code

namespace key_input {
struct Key {
  Modifiers modifiers;
  bool pressed = false;
  bool repeat = false;
  uint8_t code = key_code::kNone;
  bool operator==(const Key&) const = default;
};
struct ModifiersChanged {
  Modifiers modifiers;
  bool operator==(const ModifiersChanged&) const = default;
};
// The window lost the keyboard: every key counts as released.
struct Reset { bool operator==(const Reset&) const = default; };
}  // namespace key_input

using KeyInput = std::variant<key_input::Key, key_input::ModifiersChanged, key_input::Reset>;

// What the window layer made of a key: its value and the character it types without modifiers.
struct KeyPayload {
  KeyEvent event;
  std::optional<char32_t> base_character;
};

// The key's variant name ("PageDown").
std::string_view key_name(const Key& k);

// The debug text traces print: the name alone, Text("a\"b"), Command('c'), Function(13),
// Modifier { modifier: ShiftLeft, pressed: true }.
std::string key_debug_text(const Key& k);

// How a shortcut names a key for display: the X11 names of punctuation keys ("minus",
// "bracketleft") become the character they type; every other name stays as it is.
std::string_view key_display_name(std::string_view name);

}  // namespace zarn
