#pragma once
// The rules key handling asks of the element table: which keys navigate and whether the focused
// element takes Enter itself; and the guard that keeps a held activation key from pressing what
// appears under the focus while it is held.
#include <cstdint>
#include <optional>
#include <string>

#include "zarn/src/runtime/input/input_tables.h"
#include "zarn/src/runtime/input/key.h"

namespace zarn {

// Left, Right, Up, Down, Home, End, PageUp, PageDown and Tab.
bool key_is_navigation(const Key& k);
// A `Text` of exactly one space.
bool key_is_space(const Key& k);
// Enter, Escape and Space.
bool key_is_activation(const Key& k);
// Neither Control, Alt, the shortcut modifier nor Super (Shift may be held).
bool no_command_modifier(const Modifiers& m);

// A focused link of its text, full keyboard access on a focusable element with a press handler,
// or membership of a list, tree, grid, menu or list box group.
bool element_activates_on_enter(const InputTables& t, uint32_t index);

// The last activation key pressed, with where focus stood then.
struct LastKeyDown {
  std::optional<std::string> focus_path;
  std::optional<Key> key;
  uint8_t code = key_code::kNone;
};

// Keeps the record for a press; true when this repeat must be dropped (the focus moved since
// the key went down).
bool key_repeat_guard(std::optional<LastKeyDown>& last, uint8_t code, const Key* key, bool repeat,
                      const std::string* focus_path);

}  // namespace zarn
