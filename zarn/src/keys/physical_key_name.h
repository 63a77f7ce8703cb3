#pragma once
// The names of physical keys in the shell's numbering, for readers of key names that need none
// of the window's key routing (shortcuts, scripts).
#include <cstdint>
#include <optional>
#include <string_view>

namespace zarn {

// The one-character-or-word name of a physical key ("a", "0", "f1", "escape", "left"), for the
// 86 keys that have one.
std::optional<std::string_view> physical_key_name(uint8_t code);

}  // namespace zarn
