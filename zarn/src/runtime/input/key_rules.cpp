/*
 * Answers key questions from the element table and from two small records the caller keeps between
 * keys. `key_repeat_guard` remembers the last activation key and its focus, and must see first
 * presses as well as repeats to work. `typeahead_find` grows its buffer through `typeahead_append`
 * before searching. List functions take and return positions in `items`, whose values are indexes
 * into the element table.
 */
#include "zarn/src/runtime/input/key_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/text/lower_case.h"
#include "zarn-base/src/unicode_text.h"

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
  // The link focus is a bare index without its element, so it is checked against the number of
  // links in this element's text.
  if (t.link_focus) {
    const TextContent* text = r.text.get();
    const TextExtras* extras = text ? text->extras.get() : nullptr;
    if (extras && *t.link_focus < extras->links.size()) return true;
  }
  // Items with a hover focus hint (menu items) take Enter themselves.
  if (record_focus(r).focus_hint) return true;
  // Focusability is asked last, once the setting and a press handler are known to be there.
  if (t.full_keyboard_access && record_handlers(r).on_press && element_is_focusable(t, r)) return true;
  const std::optional<uint32_t> group = enclosing_focus_group(t, index);
  return group && role_is_composite(t.elements[*group].role_name());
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
    // A modifier leaves the record alone, so pressing Shift while Enter is held doesn't make the
    // guard forget Enter.
    if (modifier_code(code) || (key && std::holds_alternative<key::Modifier>(*key))) return false;
    if (activation_code(code) || (key && key_is_activation(*key))) {
      last = LastKeyDown{focus, key ? std::optional<Key>(*key) : std::nullopt, code};
    } else {
      // Any other fresh key ends the watch, so repeats pass until an activation key goes down
      // again.
      last.reset();
    }
    return false;
  }
  if (!last) return false;
  // Without a key code the keys themselves are compared, and two missing keys count as the same.
  const bool same_key = code == key_code::kNone ? (last->key.has_value() == (key != nullptr) && (!key || *last->key == *key))
                                                : last->code == code;
  // Enter pressed with focus on one element and repeating after focus moved to another gives true.
  // Losing focus altogether also counts as a move, since an empty path differs from a stored one.
  return same_key && last->focus_path != focus;
}

const std::string& typeahead_append(std::optional<TypeaheadBuffer>& buffer, std::string_view text, double now) {
  // A gap of exactly one second still continues the text; the negated test also starts afresh if
  // the difference isn't a number.
  if (!buffer || !(now - buffer->last_time <= 1.0)) buffer = TypeaheadBuffer{};
  buffer->text += unicode_lower(text);
  buffer->last_time = now;
  return buffer->text;
}

namespace {

std::string lower_label(const ElementRecord& r) {
  const std::optional<std::string>& label = record_props(r).label;
  return label ? unicode_lower(*label) : std::string();
}

// Every character of the text is the same one.
bool one_character_repeated(std::string_view q, std::string_view& first) {
  // Needs a non-empty text, which the caller checks first. `first` becomes the bytes of the first
  // character, so a multi-byte letter stays whole.
  size_t i = 0;
  const char32_t c = utf8_next(q, i);
  first = q.substr(0, i);
  for (size_t j = i; j < q.size();) {
    if (utf8_next(q, j) != c) return false;
  }
  return true;
}

}  // namespace

std::optional<size_t> typeahead_find(const InputTables& t, std::optional<TypeaheadBuffer>& buffer,
                                     std::span<const uint32_t> items, size_t current, std::string_view text,
                                     double now) {
  // The buffer grows even when there are no items or nothing matches, so later letters extend the
  // failed text.
  const std::string q = typeahead_append(buffer, text, now);
  const size_t n = items.size();
  if (q.empty() || n == 0) return std::nullopt;
  std::string_view c;
  if (one_character_repeated(q, c)) {
    for (size_t i = 0; i < n; ++i) {
      // With five items and `current` 3 the order is 4, 0, 1, 2, 3: the current item comes last
      // and is found again if it is the only match.
      const size_t at = (current + 1 + i) % n;
      if (lower_label(t.elements[items[at]]).starts_with(c)) return at;
    }
    return std::nullopt;
  }
  for (size_t i = 0; i < n; ++i)
    if (lower_label(t.elements[items[i]]).starts_with(q)) return i;
  return std::nullopt;
}

// `p` must be a valid position in `items`, so the list can't be empty.
size_t page_step_target(std::span<const ElementRecord> elements, std::span<const uint32_t> items, size_t p,
                        bool forward) {
  const size_t n = items.size();
  const ElementRecord& current = elements[items[p]];
  float viewport = std::numeric_limits<float>::infinity();
  // Climbs the parents to the nearest one whose scroll mode isn't 2. The extra 0.5 keeps an item
  // that overshoots by a rounding error from being left out.
  for (std::optional<uint64_t> a = current.parent; a && *a < elements.size(); a = elements[*a].parent) {
    if (record_props(elements[*a]).scroll_mode != 2) {
      viewport = elements[*a].rect[3] + 0.5f;
      break;
    }
  }
  auto top = [&](size_t i) { return elements[items[i]].abs_rect[1]; };
  auto bottom = [&](size_t i) { return elements[items[i]].abs_rect[3]; };
  // An item taller than the viewport moves by one, as no neighbour could fit together with it.
  const bool too_tall = bottom(p) - top(p) > viewport;
  if (forward) {
    if (too_tall) return std::min(p + 1, n - 1);
    // With items 30 high and a viewport of 100.5, starting at 0 the bottoms 60 and 90 fit and 120
    // doesn't, so the answer is 2.
    size_t j = p;
    while (j + 1 < n && bottom(j + 1) - top(p) <= viewport) ++j;
    return j != p ? j : std::min(p + 1, n - 1);
  }
  if (p == 0) return 0;
  if (too_tall) return p - 1;
  // The mirror case: from item 5, ending at 180, the tops 120 and 90 fit and 60 doesn't, so the
  // answer is 3.
  size_t j = p;
  while (j > 0 && bottom(p) - top(j - 1) <= viewport) --j;
  return j != p ? j : p - 1;
}

}  // namespace zarn
