/*
 * Turns a key on the focused element into a value step, a focus move inside its group or a press,
 * and reports through `KeyStage` where an unused key goes next. The element's own value handlers
 * are asked first; after them the group's role decides which arrows count, whether the ends clamp
 * or wrap, and whether pages and typed letters work. Handlers run in a context opened by `begin`
 * and merged by `end`, and a focus move is merged before the press that may follow it. Enter's
 * default action is separate and scans the whole table.
 */
#include "zarn/src/runtime/dispatch/group_keys.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <variant>

#include "zarn-base/src/unicode_text.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/input/key_rules.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/dispatch/tab_navigation.h"
#include "zarn/src/runtime/records/trace_log.h"

namespace zarn {
namespace {

// In these roles Left and Right don't move focus and fall through to activation; other roles, such
// as a tablist, take both axes.
bool vertical_group(std::string_view role) {
  return role == "menu" || role == "list" || role == "tree" || role == "listbox";
}
// Arrows stop at the first and last item in these roles and wrap round in the others.
bool clamping_group(std::string_view role) { return role == "list" || role == "tree" || role == "grid"; }
bool page_group(std::string_view role) { return role == "listbox" || role == "menu"; }
bool typeahead_group(std::string_view role) {
  return role == "menu" || role == "list" || role == "tree" || role == "listbox" || role == "tablist";
}

template <class K>
bool is(const Key& k) {
  return std::holds_alternative<K>(k);
}

// A typed text that is not blank.
std::optional<std::string_view> typed(const Key& k) {
  // Text that trims to nothing, such as a lone space, doesn't count as typed, so it can't start a
  // typeahead and stays free for activation.
  const auto* t = std::get_if<key::Text>(&k);
  if (!t || trim_white_space(t->text.view()).empty()) return std::nullopt;
  return t->text.view();
}

void press(const Handler& h, const std::string& key, KeyStageCalls& calls) {
  // Returning before `begin` means that a missing handler opens no context and merges nothing into
  // the turn.
  if (!h) return;
  Cx cx = calls.begin();
  (*h)(cx, Interaction{interaction::Press{key}});
  calls.end(std::move(cx));
}

// Steps of a value element; none when the key isn't one of its keys.
std::optional<int32_t> value_step_of(const Key& k) {
  // The sign follows the value, not the reading direction: Up is +1 and PageUp +10, while Down is
  // -1.
  if (is<key::Left>(k) || is<key::Down>(k)) return -1;
  if (is<key::Right>(k) || is<key::Up>(k)) return 1;
  if (is<key::PageUp>(k)) return 10;
  if (is<key::PageDown>(k)) return -10;
  return std::nullopt;
}

}  // namespace

std::vector<uint32_t> focus_group_items(const InputTables& t, uint32_t group) {
  std::vector<uint32_t> out;
  for (uint32_t i = group + 1; i < t.elements.size(); ++i) {
    // Relies on a group's descendants forming one run right after it in the table; the first
    // element out of scope ends the scan. Items of a nested group are in scope too, and only the
    // nearest-group test below leaves them out.
    if (!key_within_scope(t.elements, i, group)) break;
    const ElementRecord& r = t.elements[i];
    if (element_is_focus_target(t, r) && element_visible_for_focus(t, i) && enclosing_focus_group(t, i) == group)
      out.push_back(i);
  }
  return out;
}

KeyStage focused_element_keys(const InputView& iv, const InputTables& t, uint32_t i, const KeyEvent& event, bool shown,
                              KeyStageCalls& calls) {
  const Key& k = event.key;
  const ElementRecord& r = t.elements[i];
  if (!element_is_focus_target(t, r) || !element_visible_for_focus(t, i)) return KeyStage::Skip;
  // Shift with an arrow, Home, End or a page key goes straight to activation, before any step or
  // move. A shifted letter is still typed text and can reach the typeahead.
  if (event.modifiers.shift && !typed(k)) return KeyStage::Activation;
  const FocusRecord& focus = record_focus(r);

  // A value element inside a group keeps its step keys, so Left changes its value instead of
  // moving focus. Keys it has no use for, such as letters, go on to the group.
  if (focus.value_step) {
    if (std::optional<int32_t> step = value_step_of(k)) {
      Cx cx = calls.begin();
      (*focus.value_step)(cx, *step);
      calls.end(std::move(cx));
      return KeyStage::Handled;
    }
    if (is<key::Home>(k) || is<key::End>(k)) {
      // Without a bounds handler Home and End are skipped outright; they don't fall back to moving
      // within the group.
      if (!focus.value_bounds) return KeyStage::Skip;
      Cx cx = calls.begin();
      (*focus.value_bounds)(cx, is<key::End>(k));
      calls.end(std::move(cx));
      return KeyStage::Handled;
    }
  }

  // An element with an edit state is treated as having no group, so arrows typed in a field don't
  // move focus to a neighbouring item.
  const std::optional<uint32_t> g = r.edit_state() ? std::nullopt : enclosing_focus_group(t, i);
  if (!g) {
    if (r.role_name() == "combobox" && (is<key::Up>(k) || is<key::Down>(k)) && !r.edit_state()) {
      // The key counts as handled even when the combobox has no press handler.
      press(record_handlers(r).on_press, r.key_path, calls);
      return KeyStage::Handled;
    }
    return KeyStage::Activation;
  }
  const std::string_view role = t.elements[*g].role_name();
  const bool vertical = vertical_group(role);
  const bool previous = is<key::Up>(k) || (!vertical && is<key::Left>(k));
  const bool next = is<key::Down>(k) || (!vertical && is<key::Right>(k));
  const std::vector<uint32_t> items = focus_group_items(t, *g);
  size_t p = 0;
  while (p < items.size() && items[p] != i) ++p;
  // Past this check there is at least one item, so `n - 1` can't underflow and `% n` can't divide
  // by zero.
  if (p == items.size()) return KeyStage::Activation;
  const size_t n = items.size();
  size_t to = p;
  bool by_typing = false;
  if (is<key::Home>(k)) {
    to = 0;
  } else if (is<key::End>(k)) {
    to = n - 1;
  } else if (is<key::PageUp>(k) || is<key::PageDown>(k)) {
    if (!page_group(role)) return KeyStage::Activation;
    to = page_step_target(t.elements, items, p, is<key::PageDown>(k));
  } else if (previous || next) {
    if (focus.focus_hint && !shown) {
      // With a focus hint and no ring showing, the first arrow doesn't step. With five items, Down
      // stays at `p`, while Up goes to index 4 unless the element is marked as default focus,
      // which also stays.
      to = next || focus.default_focus != 0 ? p : n - 1;
    } else if (clamping_group(role)) {
      to = previous ? (p == 0 ? 0 : p - 1) : std::min(p + 1, n - 1);
    } else {
      // Adding `n` first keeps the unsigned index from underflowing: with n = 4, previous from 0
      // gives (0 + 4 - 1) % 4 = 3. A clamping group would stay at 0.
      to = previous ? (p + n - 1) % n : (p + 1 == n ? 0 : p + 1);
    }
  } else if (std::optional<std::string_view> text = typed(k); text && typeahead_group(role)) {
    std::optional<size_t> found = typeahead_find(t, iv.input.keys.typeahead, items, p, *text, iv.now);
    if (!found) return KeyStage::Activation;
    to = *found;
    by_typing = true;
  } else {
    return KeyStage::Activation;
  }
  // Any move not made by typing ends the current typeahead, even one that lands on the same item.
  if (!by_typing) iv.input.keys.typeahead.reset();

  const ElementRecord& j = t.elements[items[to]];
  const bool presses = j.role_name() == "tab" || j.role_name() == "radio" ||
                       record_focus(t.elements[*g]).selection_follows_focus != 0;
  // The handler and key are copied out of the record before the move, so the press below doesn't
  // need the record once focus and effects have been processed.
  const Handler on_press = presses ? record_handlers(j).on_press : Handler{};
  const std::string key = j.key_path;
  TurnEffects moved;
  focus_and_reveal(iv, key, moved);
  Cx cx = calls.begin();
  // The move's effects travel in a context of their own and are merged before the press handler
  // gets its context.
  cx.effects = std::move(moved);
  calls.end(std::move(cx));
  press(on_press, key, calls);
  return KeyStage::Handled;
}

bool default_action_run(const InputView& iv, const InputTables& t, bool repeat, KeyStageCalls& calls) {
  // Testing before decrementing lets the unsigned index reach 0 and stop: three elements are
  // visited as 2, 1, 0.
  for (uint32_t i = uint32_t(t.elements.size()); i-- > 0;) {
    const ElementRecord& r = t.elements[i];
    if (record_focus(r).default_action == 0 || !record_handlers(r).on_press || !element_visible_for_focus(t, i))
      continue;
    if (repeat) return true;
    if (iv.input.trace.active()) trace_log_push(iv.input.trace.log, trace_line("default ", r.key_path));
    press(record_handlers(r).on_press, r.key_path, calls);
    return true;
  }
  return false;
}

}  // namespace zarn
