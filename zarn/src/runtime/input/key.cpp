/*
 * Gives keys their texts: a symbol for display, the name of the kind of key, and a debug form that
 * adds the payload. The name tables are indexed by variant position and modifier value, so their
 * order is part of the contract.
 */
#include "zarn/src/keys/key.h"

#include <array>
#include <string>
#include <utility>

#include "zarn-base/src/unicode_text.h"

namespace zarn {

namespace {

// Must follow the order of the alternatives in `Key`. The assertion below checks only the count,
// so swapped entries would still compile.
constexpr std::array<std::string_view, 22> kKeyNames = {
    "Text",     "Enter",    "Backspace",   "Delete",     "Left",  "Right",   "Up",      "Down",
    "Home",     "End",      "PageUp",      "PageDown",   "Insert", "PrintScreen", "ScrollLock", "Pause",
    "Escape",   "Tab",      "Command",     "Function",   "ContextMenu", "Modifier"};
static_assert(std::variant_size_v<Key> == kKeyNames.size());

constexpr std::array<std::string_view, 9> kModifierKeyNames = {
    "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight", "SuperLeft", "SuperRight", "Fn"};

}  // namespace

// An unlisted name comes back as the caller's own view, so the result may live no longer than the
// argument.
std::string_view key_display_name(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kShown[] = {
      {"minus", "-"},       {"equal", "="},  {"comma", ","},     {"slash", "/"},
      {"quote", "'"},       {"period", "."}, {"semicolon", ";"}, {"backslash", "\\"},
      {"backquote", "`"},   {"bracketleft", "["}, {"bracketright", "]"}};
  for (const auto& [n, shown] : kShown)
    if (n == name) return shown;
  return name;
}

std::string_view key_name(const Key& k) { return kKeyNames[k.index()]; }

// A command key on s gives `Command('s')` and a function key 5 gives `Function(5)`; kinds without
// a payload stay a bare name.
std::string key_debug_text(const Key& k) {
  std::string out(key_name(k));
  if (const auto* t = std::get_if<key::Text>(&k)) {
    out += "(\"";
    append_escaped(out, t->text, '"');
    out += "\")";
  } else if (const auto* c = std::get_if<key::Command>(&k)) {
    std::string ch;
    append_utf8(ch, c->character);
    out += "('";
    append_escaped(out, ch, '\'');
    out += "')";
  } else if (const auto* f = std::get_if<key::Function>(&k)) {
    out += "(" + std::to_string(unsigned(f->number)) + ")";
  } else if (const auto* m = std::get_if<key::Modifier>(&k)) {
    const size_t n = size_t(m->modifier);
    out += " { modifier: ";
    // A value past the table reads as `Fn` instead of indexing out of bounds.
    out += n < kModifierKeyNames.size() ? kModifierKeyNames[n] : std::string_view("Fn");
    out += m->pressed ? ", pressed: true }" : ", pressed: false }";
  }
  return out;
}

}  // namespace zarn
