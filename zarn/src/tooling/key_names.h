#pragma once
// How scripts name keys: a chord text ("cmd+space") names a physical key with modifier keys, a
// key entry's "name" ("Enter", "F5", "a") names the value a key press produces, and a key
// entry's booleans name its modifiers.
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zarn-base/src/result.h"
#include "zarn/src/keys/key.h"
#include "zarn/src/shortcuts/keys.h"

namespace zarn {

// A script's chord is a global shortcut's chord: one record and one set of modifier bits.
using KeyChord = Shortcut;
namespace chord_bit = shortcut_modifier;

// Parts split at "+", trimmed and lowered; "mod" and "primary" mean ctrl when `primary_is_ctrl`
// (always, on this platform), else super. Fails with "invalid accelerator: {text}".
Result<KeyChord> key_by_name(std::string_view text, bool primary_is_ctrl = true);

// The chord's text in its canonical form: the modifiers in the order ctrl, alt, shift, super,
// then the key's name ("ctrl+shift+pageup").
std::string chord_trigger_text(const KeyChord& chord);

// "Enter" … "ContextMenu", "F1" … "F24" (a leading "+" and zeros allowed), or one character:
// exact and case-sensitive; none for anything else.
std::optional<Key> logical_key_by_name(std::string_view name);

// The booleans "cmd", "shift", "alt", "ctrl" and "logo" of a key entry; "cmd" sets control too.
Modifiers script_modifiers(const nlohmann::json& entry);

// What the key types without modifiers: "base" when it is one character; else the name's one
// character, lowered, when neither shift nor alt is held.
std::optional<char32_t> script_base_char(const nlohmann::json& entry, std::string_view name, const Modifiers& m);

// The modifier set a chord's bits stand for: ctrl sets the shortcut modifier too.
Modifiers chord_modifiers(uint8_t bits);

}  // namespace zarn
