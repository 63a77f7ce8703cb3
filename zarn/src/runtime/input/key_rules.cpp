#include "zarn/src/runtime/input/key_rules.h"

#include <variant>

#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/record_parts.h"

namespace zarn {

bool key_is_navigation(const Key& k) {
  return std::holds_alternative<key::Left>(k) || std::holds_alternative<key::Right>(k) ||
         std::holds_alternative<key::Up>(k) || std::holds_alternative<key::Down>(k) ||
         std::holds_alternative<key::Home>(k) || std::holds_alternative<key::End>(k) ||
         std::holds_alternative<key::PageUp>(k) || std::holds_alternative<key::PageDown>(k) ||
         std::holds_alternative<key::Tab>(k);
}

bool key_is_space(const Key& k) {
  const auto* t = std::get_if<key::Text>(&k);
  return t && t->text.view() == " ";
}

bool key_is_activation(const Key& k) {
  return std::holds_alternative<key::Enter>(k) || std::holds_alternative<key::Escape>(k) || key_is_space(k);
}

bool no_command_modifier(const Modifiers& m) { return !m.control && !m.alt && !m.command && !m.super; }

bool element_activates_on_enter(const InputTables& t, uint32_t index) {
  const ElementRecord& r = t.elements[index];
  if (t.link_focus) {
    const TextContent* text = r.text.get();
    const TextExtras* extras = text ? text->extras.get() : nullptr;
    if (extras && *t.link_focus < extras->links.size()) return true;
  }
  if (t.full_keyboard_access && record_handlers(r).on_press && element_is_focusable(t, r)) return true;
  const std::optional<uint32_t> group = enclosing_focus_group(t, index);
  return group && role_is_composite(t.elements[*group].role_name);
}

namespace {

bool modifier_code(uint8_t code) {
  switch (code) {
    case key_code::kAltLeft:
    case key_code::kAltRight:
    case key_code::kCapsLock:
    case key_code::kControlLeft:
    case key_code::kControlRight:
    case key_code::kSuperLeft:
    case key_code::kSuperRight:
    case key_code::kShiftLeft:
    case key_code::kShiftRight:
    case key_code::kFn: return true;
    default: return false;
  }
}

bool activation_code(uint8_t code) {
  return code == key_code::kEnter || code == key_code::kSpace || code == key_code::kNumpadEnter ||
         code == key_code::kEscape;
}

}  // namespace

bool key_repeat_guard(std::optional<LastKeyDown>& last, uint8_t code, const Key* key, bool repeat,
                      const std::string* focus_path) {
  const std::optional<std::string> focus = focus_path ? std::optional<std::string>(*focus_path) : std::nullopt;
  if (!repeat) {
    if (modifier_code(code) || (key && std::holds_alternative<key::Modifier>(*key))) return false;
    if (activation_code(code) || (key && key_is_activation(*key))) {
      last = LastKeyDown{focus, key ? std::optional<Key>(*key) : std::nullopt, code};
    } else {
      last.reset();
    }
    return false;
  }
  if (!last) return false;
  const bool same_key = code == key_code::kNone ? (last->key.has_value() == (key != nullptr) && (!key || *last->key == *key))
                                                : last->code == code;
  return same_key && last->focus_path != focus;
}

}  // namespace zarn
