#pragma once
// The framework's key value as key handlers and the application's key filter receive it.
#include <cstdint>
#include <string>

namespace zarn {

struct Key {
  enum class Kind : uint8_t {
    Text,  // `text` holds what the key typed; Space gives " "
    Enter,
    Backspace,
    Delete,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    PrintScreen,
    ScrollLock,
    Pause,
    Escape,
    Tab,
    Command,  // `ch`: the character typed with the command modifier (Control here)
    Function,  // `number`: 1 to 24
    ContextMenu,
    Modifier,
  };
  Kind kind = Kind::Escape;
  std::string text;
  char32_t ch = 0;
  uint8_t number = 0;

  static Key named(Kind k) { return Key{k, {}, 0, 0}; }
  static Key command(char32_t c) { return Key{Kind::Command, {}, c, 0}; }
  static Key typed(std::string t) { return Key{Kind::Text, std::move(t), 0, 0}; }
};

}  // namespace zarn
