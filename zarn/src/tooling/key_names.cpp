/*
 * Translates between key names and key values in two separate vocabularies. Accelerator text such
 * as "ctrl+shift+a" becomes a KeyChord holding a physical key code and modifier bits, and
 * chord_trigger_text writes a chord back as text. Script entries instead name logical keys, with
 * their modifiers and base character read from JSON. Accelerator words ignore ASCII case and
 * surrounding white space, while logical key names must match exactly.
 */
#include "zarn/src/tooling/key_names.h"

#include <array>
#include <string>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "zarn-base/src/number_text.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/window/key_input.h"

namespace zarn {
namespace {

// Quotes the whole accelerator, not just the part that failed.
Error invalid(std::string_view text) { return error("invalid accelerator: " + std::string(text)); }

// Changes A to Z only; the bytes of other UTF-8 characters pass through untouched.
std::string lowered_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

// The 86 names of the physical keys, from the window layer's own table.
const std::unordered_map<std::string_view, uint8_t>& physical_codes() {
  // Built once, on first use, by asking for the name of each code from 0 to 254. The keys are
  // views, so the names must outlive the map. If two codes shared a name, emplace would keep the
  // lower one.
  static const std::unordered_map<std::string_view, uint8_t> codes = [] {
    std::unordered_map<std::string_view, uint8_t> m;
    for (int c = 0; c < 255; ++c)
      if (std::optional<std::string_view> n = physical_key_name(uint8_t(c))) m.emplace(*n, uint8_t(c));
    return m;
  }();
  return codes;
}

// Maps an already lowercased part to the spelling looked up in physical_codes: "esc" gives
// "escape", "keya" gives "a", "digit7" gives "7". A part with no alias comes back unchanged, and
// the caller's lookup decides whether it is a key. The word "plus" is needed because the +
// character itself separates parts.
std::string alias_of(std::string part) {
  static const std::unordered_map<std::string_view, std::string_view> words = {
      {"esc", "escape"},     {"del", "delete"},       {"ins", "insert"},      {"pgup", "pageup"},
      {"pgdn", "pagedown"},  {"plus", "equal"},       {"return", "enter"},    {"arrowup", "up"},
      {"spacebar", "space"}, {"arrowleft", "left"},   {"arrowdown", "down"},  {"arrowright", "right"},
      {"numpadenter", "enter"}};
  if (part.size() == 1) {
    switch (part[0]) {
      case '\'': return "quote";
      case ',': return "comma";
      case '-': return "minus";
      case '.': return "period";
      case '/': return "slash";
      case ';': return "semicolon";
      case '=': return "equal";
      case '[': return "bracketleft";
      case '\\': return "backslash";
      case ']': return "bracketright";
      case '`': return "backquote";
      default: return part;
    }
  }
  if (auto w = words.find(part); w != words.end()) return std::string(w->second);
  if (part.size() == 4 && part.starts_with("key") && part[3] >= 'a' && part[3] <= 'z') return part.substr(3);
  if (part.size() == 6 && part.starts_with("digit") && part[5] >= '0' && part[5] <= '9') return part.substr(5);
  return part;
}

// The first four values equal the chord's own modifier bits, so key_by_name can OR them in
// directly. kSlotPrimary is not a chord bit and has to be resolved to ctrl or super first.
enum Slot : uint8_t { kSlotCtrl = 1, kSlotAlt = 2, kSlotShift = 4, kSlotSuper = 8, kSlotPrimary = 16 };

struct ModifierWord {
  std::string_view word;
  uint8_t slot;
};
constexpr std::array<ModifierWord, 13> kModifierWords = {{{"ctrl", kSlotCtrl},     {"control", kSlotCtrl},
                                                          {"alt", kSlotAlt},       {"opt", kSlotAlt},
                                                          {"option", kSlotAlt},    {"shift", kSlotShift},
                                                          {"super", kSlotSuper},   {"meta", kSlotSuper},
                                                          {"logo", kSlotSuper},    {"cmd", kSlotSuper},
                                                          {"win", kSlotSuper},     {"command", kSlotSuper},
                                                          {"mod", kSlotPrimary}}};

// A missing key, a non-object entry or a value that isn't a JSON boolean, such as 1 or "true",
// counts as false.
bool json_bool(const nlohmann::json& entry, const char* key) {
  if (!entry.is_object()) return false;
  auto it = entry.find(key);
  return it != entry.end() && it->is_boolean() && it->get<bool>();
}

size_t character_count(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) utf8_next(s, i);
  return n;
}

char32_t lower_ascii(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

}  // namespace

// Splits the text at each + and takes modifiers first, then exactly one key, which must come last.
// "Ctrl+Shift+A" sets two modifier bits and then finds the code for "a". An empty part is no
// modifier and goes to the key lookup.
Result<KeyChord> key_by_name(std::string_view text, bool primary_is_ctrl) {
  KeyChord chord;
  uint8_t slots = 0;
  bool have_key = false;
  size_t start = 0;
  for (;;) {
    const size_t plus = text.find('+', start);
    // On the last part plus is npos; the count is then still larger than what remains, and substr
    // clamps it to the end.
    const std::string part = lowered_ascii(trim_white_space(text.substr(start, plus - start)));
    uint8_t slot = 0;
    for (const ModifierWord& w : kModifierWords)
      if (w.word == part) slot = w.slot;
    if (part == "primary") slot = kSlotPrimary;
    if (slot != 0) {
      // Repeats are judged by slot, not by word: "ctrl+control+a" is refused, but "mod+ctrl+a"
      // passes even where the primary modifier is ctrl, since the two slots differ.
      if (have_key || (slots & slot)) return invalid(text);
      slots |= slot;
      if (slot == kSlotPrimary)
        chord.modifiers |= primary_is_ctrl ? chord_bit::kCtrl : chord_bit::kSuper;
      else
        chord.modifiers |= slot;  // the slot bits are the chord's own
    } else {
      if (have_key) return invalid(text);
      const auto& codes = physical_codes();
      auto code = codes.find(alias_of(part));
      if (code == codes.end()) return invalid(text);
      chord.key = code->second;
      have_key = true;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!have_key) return invalid(text);
  return chord;
}

// Modifiers come out in a fixed order, whatever order they were typed in, so equal chords give
// equal text. A key code without a name is written as its decimal number.
std::string chord_trigger_text(const KeyChord& chord) {
  std::string out;
  if (chord.modifiers & chord_bit::kCtrl) out += "ctrl+";
  if (chord.modifiers & chord_bit::kAlt) out += "alt+";
  if (chord.modifiers & chord_bit::kShift) out += "shift+";
  if (chord.modifiers & chord_bit::kSuper) out += "super+";
  std::optional<std::string_view> name = physical_key_name(chord.key);
  out += name ? std::string(*name) : std::to_string(chord.key);
  return out;
}

std::optional<Key> logical_key_by_name(std::string_view name) {
  static const std::array<std::pair<std::string_view, Key>, 18> kNamed = {{
      {"Enter", key::Enter{}},         {"Backspace", key::Backspace{}},     {"Delete", key::Delete{}},
      {"Left", key::Left{}},           {"Right", key::Right{}},             {"Up", key::Up{}},
      {"Down", key::Down{}},           {"Home", key::Home{}},               {"End", key::End{}},
      {"PageUp", key::PageUp{}},       {"PageDown", key::PageDown{}},       {"Insert", key::Insert{}},
      {"PrintScreen", key::PrintScreen{}}, {"ScrollLock", key::ScrollLock{}}, {"Pause", key::Pause{}},
      {"Escape", key::Escape{}},       {"Tab", key::Tab{}},                 {"ContextMenu", key::ContextMenu{}},
  }};
  for (const auto& [n, k] : kNamed)
    if (n == name) return k;
  // The length test leaves a lone "F" to the text case below. "F24" is a function key; "F25" is
  // out of range, falls through and, being three characters, yields nothing.
  if (name.size() >= 2 && name[0] == 'F') {
    if (std::optional<uint32_t> n = read_u32_decimal(name.substr(1)); n && *n >= 1 && *n <= 24)
      return key::Function{uint8_t(*n)};
  }
  // The length is counted in characters, not bytes, so a single accented letter is accepted as
  // text.
  if (!name.empty() && character_count(name) == 1 && utf8_valid(name)) return key::Text{WipingString(std::string(name))};
  return std::nullopt;
}

Modifiers script_modifiers(const nlohmann::json& entry) {
  Modifiers m;
  m.shift = json_bool(entry, "shift");
  m.command = json_bool(entry, "cmd");
  m.alt = json_bool(entry, "alt");
  // "cmd" sets control as well as command, while "ctrl" alone leaves command unset;
  // chord_modifiers below sets the two together instead.
  m.control = json_bool(entry, "ctrl") || m.command;
  m.super = json_bool(entry, "logo");
  return m;
}

// A string under "base" decides alone: one character is returned as written, and an empty or
// longer one gives nothing, without falling back to the name. With no such string, a one-character
// name serves, lowercased, so "A" gives 'a'. Shift or alt rules that out, since the name may then
// be the modified character rather than the key's plain one.
std::optional<char32_t> script_base_char(const nlohmann::json& entry, std::string_view name, const Modifiers& m) {
  if (entry.is_object()) {
    if (auto b = entry.find("base"); b != entry.end() && b->is_string()) {
      const std::string& s = b->get_ref<const std::string&>();
      if (s.empty() || character_count(s) != 1) return std::nullopt;
      size_t i = 0;
      return utf8_next(s, i);
    }
  }
  if (name.empty() || character_count(name) != 1 || m.shift || m.alt) return std::nullopt;
  size_t i = 0;
  return lower_ascii(utf8_next(name, i));
}

// Takes chord bits, not slots: a primary modifier must already have been resolved to ctrl or
// super, as key_by_name does.
Modifiers chord_modifiers(uint8_t bits) {
  Modifiers m;
  m.shift = (bits & chord_bit::kShift) != 0;
  m.control = (bits & chord_bit::kCtrl) != 0;
  m.command = m.control;
  m.alt = (bits & chord_bit::kAlt) != 0;
  m.super = (bits & chord_bit::kSuper) != 0;
  return m;
}

}  // namespace zarn
