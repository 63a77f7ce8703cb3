#pragma once
// The rules key handling asks of the element table: which keys navigate and whether the focused
// element takes Enter itself; and the guard that keeps a held activation key from pressing what
// appears under the focus while it is held.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/keys/key.h"

namespace zarn {

// Left, Right, Up, Down, Home, End, PageUp, PageDown and Tab.
bool key_is_navigation(const Key& k);
// A `Text` of exactly one space.
bool key_is_space(const Key& k);
// Enter, Escape and Space.
bool key_is_activation(const Key& k);
// Neither Control, Alt, the shortcut modifier nor Super (Shift may be held).
bool no_command_modifier(const Modifiers& m);

// A focused link of its text, a focus hint, full keyboard access on a focusable element with a press handler,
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

// What type-ahead has typed so far (lower case) and when its last key came.
struct TypeaheadBuffer {
  std::string text;
  double last_time = 0;
};

// Appends the typed text, starting afresh after more than a second without a key; answers the
// whole text.
const std::string& typeahead_append(std::optional<TypeaheadBuffer>& buffer, std::string_view text, double now);

// The item whose label starts with what was typed: one letter (or one letter repeated) cycles
// through the items starting with it after `current`; more letters search from the top.
std::optional<size_t> typeahead_find(const InputTables& t, std::optional<TypeaheadBuffer>& buffer,
                                     std::span<const uint32_t> items, size_t current, std::string_view text,
                                     double now);

// Page Down: the last item that still ends within one viewport of the current item's top; Page
// Up: the first that starts within one viewport of its bottom; one item when even the
// neighbour doesn't fit. The viewport is the nearest scrolling ancestor, else unbounded.
size_t page_step_target(std::span<const ElementRecord> elements, std::span<const uint32_t> items, size_t p,
                        bool forward);

}  // namespace zarn
