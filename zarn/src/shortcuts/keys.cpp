/*
 * Holds the table of keys a shortcut may use and turns a chord into the texts the back ends and
 * the interface need. The table is built on first use from letters, digits, function keys and
 * named keys, and both validation and naming look keys up in it. The text builders and the matcher
 * expect a chord whose key is already valid, because an unknown code there is fatal. Matching
 * against a key event compares modifiers first, then the character.
 */
#include "zarn/src/shortcuts/keys.h"

#include <array>

#include "zarn-base/src/log.h"
#include "zarn/src/keys/physical_key_name.h"

namespace zarn {
namespace {

// Kernel input codes of the letters a–z and of the named keys, in table order.
constexpr std::array<uint8_t, 26> kLetterLinux = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

struct NamedKey {
  uint8_t code;  // the window layer's
  uint8_t linux_code;
};
constexpr std::array<NamedKey, 26> kNamed = {{
    {114, 1},   {57, 28},   {62, 57},  {63, 15},  {52, 14}, {72, 111}, {76, 110}, {75, 102}, {73, 107},
    {78, 104},  {77, 109},  {80, 105}, {81, 106}, {82, 103}, {79, 108}, {45, 12},  {15, 13},  {4, 51},
    {46, 52},   {49, 53},   {48, 39},  {47, 40},  {2, 26},  {3, 27},   {1, 43},   {0, 41},
}};

// Codes run on without gaps from each of these: letters 19 to 44, digits 5 to 14, function keys
// 159 to 182.
constexpr uint8_t kFirstLetter = 19, kFirstDigit = 5, kFirstFunction = 159;

// The kernel's codes for function keys lie in three runs: 1 to 10 give 59 to 68, 11 and 12 give 87
// and 88, 13 to 24 give 183 to 194.
uint8_t function_linux_code(int n) {  // n: 1 … 24
  if (n <= 10) return uint8_t(58 + n);
  if (n <= 12) return uint8_t(76 + n);
  return uint8_t(170 + n);
}

std::vector<ShortcutKeyRow> build_table() {
  std::vector<ShortcutKeyRow> rows;
  auto add = [&](uint8_t code, uint8_t linux_code) {
    std::optional<std::string_view> name = physical_key_name(code);
    // A code without a name stops the program at the first table lookup, whichever key was asked
    // for.
    if (!name) fatal("validated physical shortcut key");
    rows.push_back({code, *name, linux_code});
  };
  for (int i = 0; i < 26; ++i) add(uint8_t(kFirstLetter + i), kLetterLinux[size_t(i)]);
  // The kernel puts 0 after 9, so 0 gets 11 while 1 to 9 get 2 to 10.
  for (int i = 0; i < 10; ++i) add(uint8_t(kFirstDigit + i), uint8_t(i == 0 ? 11 : i + 1));
  for (int i = 1; i <= 24; ++i) add(uint8_t(kFirstFunction + i - 1), function_linux_code(i));
  for (const NamedKey& k : kNamed) add(k.code, k.linux_code);
  return rows;
}

// For chords already validated; a caller with an unchecked code needs `shortcut_key_row`, which
// returns null instead of ending the program.
const ShortcutKeyRow& row_of(uint8_t code) {
  const ShortcutKeyRow* row = shortcut_key_row(code);
  // Chords are validated when they are registered.
  if (!row) fatal("validated physical shortcut key");
  return *row;
}

// The length test keeps the letter key "f" from counting as a function key.
bool is_function_name(std::string_view name) { return name.size() > 1 && name[0] == 'f'; }

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return out;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

}  // namespace

std::span<const ShortcutKeyRow> shortcut_key_table() {
  // Built once and never changed afterwards, so row pointers and spans handed out stay valid while
  // the program runs normally.
  static const std::vector<ShortcutKeyRow> table = build_table();
  return table;
}

const ShortcutKeyRow* shortcut_key_row(uint8_t code) {
  for (const ShortcutKeyRow& r : shortcut_key_table())
    if (r.code == code) return &r;
  return nullptr;
}

bool shortcut_key_valid(uint8_t code) { return shortcut_key_row(code) != nullptr; }

bool shortcut_key_is_function(uint8_t code) {
  const ShortcutKeyRow* r = shortcut_key_row(code);
  return r && is_function_name(r->name);
}

std::string shortcut_error_text(const ShortcutError& e) {
  using namespace shortcut_error;
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, AlreadyRegistered>) return "shortcut is already registered";
        if constexpr (std::is_same_v<T, Unsupported>) return "global shortcuts are unsupported in this desktop session";
        if constexpr (std::is_same_v<T, InvalidAccelerator>) return "invalid accelerator: " + v.text;
        if constexpr (std::is_same_v<T, AppNotRunning>) return "the shortcut's app is not running";
        if constexpr (std::is_same_v<T, UnknownRegistration>) return "unknown shortcut registration";
        if constexpr (std::is_same_v<T, PermissionDeclined>) return "shortcut permission was declined";
        if constexpr (std::is_same_v<T, Backend>) return "shortcut backend: " + v.text;
      },
      e);
}

// Tries the fixed names first, then function keys, then the general display name, so an entry in
// the fixed list overrides the later steps.
std::string shortcut_key_display(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kFixed = {{
      {"escape", "Esc"},     {"enter", "Return"},       {"space", "Space"}, {"tab", "Tab"},
      {"backspace", "Backspace"}, {"delete", "Delete"}, {"insert", "Insert"}, {"home", "Home"},
      {"end", "End"},        {"pageup", "Page Up"},     {"pagedown", "Page Down"}, {"left", "\u2190"},
      {"right", "\u2192"},   {"up", "\u2191"},          {"down", "\u2193"},
  }};
  for (const auto& [n, text] : kFixed)
    if (n == name) return std::string(text);
  if (is_function_name(name)) return upper_ascii(name);
  std::string shown(key_display_name(name));
  // Letters become capitals; digits and punctuation have no other case.
  if (shown.size() == 1) shown[0] = char(shown[0] >= 'a' && shown[0] <= 'z' ? shown[0] - 32 : shown[0]);
  return shown;
}

// Only names that differ from their keysym by more than this fall-through need an entry: "f5"
// becomes "F5", and the rest, such as "space", pass unchanged.
std::string shortcut_key_portal_keysym(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kKeysyms = {{
      {"escape", "Escape"}, {"enter", "Return"}, {"tab", "Tab"},       {"backspace", "BackSpace"},
      {"delete", "Delete"}, {"insert", "Insert"}, {"home", "Home"},     {"end", "End"},
      {"pageup", "Prior"},  {"pagedown", "Next"}, {"left", "Left"},     {"right", "Right"},
      {"up", "Up"},         {"down", "Down"},     {"quote", "apostrophe"}, {"backquote", "grave"},
  }};
  for (const auto& [n, keysym] : kKeysyms)
    if (n == name) return std::string(keysym);
  if (is_function_name(name)) return upper_ascii(name);
  return std::string(name);
}

namespace {
// `words` must follow the order of `bits`: Ctrl, Alt, Shift, Super. The order is fixed, so equal
// chords give equal text: Ctrl and Shift with a key "k" give "ctrl+shift+k" from the trigger words
// and "CTRL+SHIFT+k" from the portal's.
std::string with_modifiers(Shortcut s, std::array<std::string_view, 4> words, std::string key) {
  std::string out;
  const uint8_t bits[4] = {shortcut_modifier::kCtrl, shortcut_modifier::kAlt, shortcut_modifier::kShift,
                           shortcut_modifier::kSuper};
  for (size_t i = 0; i < 4; ++i)
    if (s.modifiers & bits[i]) {
      out += words[i];
      out += '+';
    }
  return out + key;
}
}  // namespace

std::string shortcut_trigger_text(Shortcut s) {
  return with_modifiers(s, {"ctrl", "alt", "shift", "super"}, std::string(row_of(s.key).name));
}

std::string shortcut_portal_trigger(Shortcut s) {
  return with_modifiers(s, {"CTRL", "ALT", "SHIFT", "LOGO"}, shortcut_key_portal_keysym(row_of(s.key).name));
}

// One part per keycap, modifiers in the same order as in the trigger text and the key last.
std::vector<std::string> shortcut_display_text(Shortcut s) {
  const std::string_view name = row_of(s.key).name;
  std::vector<std::string> parts;
  if (s.modifiers & shortcut_modifier::kCtrl) parts.emplace_back("Ctrl");
  if (s.modifiers & shortcut_modifier::kAlt) parts.emplace_back("Alt");
  if (s.modifiers & shortcut_modifier::kShift) parts.emplace_back("Shift");
  if (s.modifiers & shortcut_modifier::kSuper) parts.emplace_back("Super");
  parts.push_back(shortcut_key_display(name));
  return parts;
}

std::vector<std::string> shortcut_modifier_names(const Modifiers& m) {
  std::vector<std::string> parts;
  // Either flag yields a single "Ctrl", so an event with both set doesn't show it twice.
  if (m.control || m.command) parts.emplace_back("Ctrl");
  if (m.alt) parts.emplace_back("Alt");
  if (m.shift) parts.emplace_back("Shift");
  if (m.super) parts.emplace_back("Super");
  return parts;
}

// Modifiers must match exactly: a chord of Ctrl and K fails when Shift is held as well.
bool shortcut_matches_key(Shortcut s, const KeyEvent& event) {
  const Modifiers& m = event.modifiers;
  const bool ctrl = (s.modifiers & shortcut_modifier::kCtrl) != 0;
  if (((s.modifiers & shortcut_modifier::kShift) != 0) != m.shift) return false;
  if (((s.modifiers & shortcut_modifier::kAlt) != 0) != m.alt) return false;
  // Both flags have to agree with the chord's Ctrl bit; an event with just one of them set matches
  // neither a chord with Ctrl nor one without.
  if (ctrl != m.control || ctrl != m.command) return false;
  if (((s.modifiers & shortcut_modifier::kSuper) != 0) != m.super) return false;
  const std::string_view name = row_of(s.key).name;
  // Only keys named by a single character can match here; function keys and others with longer
  // names always give false.
  if (name.size() != 1) return false;
  if (const auto* c = std::get_if<key::Command>(&event.key)) {
    char32_t ch = c->character;
    // Capitals are folded to the lower case that letter names use, so 'K' (75) becomes 'k' (107).
    if (ch >= 'A' && ch <= 'Z') ch += 32;
    if (ch > 127) return false;
    return ch == char32_t(name[0]);
  }
  if (const auto* t = std::get_if<key::Text>(&event.key)) {
    const std::string_view typed = t->text.view();
    // The size counts bytes, so a character outside ASCII, which takes two or more in UTF-8, never
    // matches, nor does empty text.
    return typed.size() == 1 && lower_ascii(typed[0]) == lower_ascii(name[0]);
  }
  return false;
}

}  // namespace zarn
