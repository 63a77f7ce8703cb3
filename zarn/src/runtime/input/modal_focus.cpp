/*
 * Keeps the stack of open modals in step with commits and moves focus to match. modal_stack_apply
 * touches nothing but the stack it is given and answers with requests, which modal_focus_scope
 * carries out on the runtime. modal_focus_after_commit drives both: it pops modals whose root left
 * the element table, pushes the active one, and asks for a refresh when focus is still not inside.
 * Pops come first, so the push sees the focus a closing modal gave back.
 */
#include "zarn/src/runtime/input/modal_focus.h"

#include <utility>

#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/move_focus.h"
#include "zarn/src/runtime/input/record_parts.h"
#include "zarn/src/runtime/input/tab_order.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {

std::vector<ModalRequest> modal_stack_apply(ModalStack& stack, const ModalChange& change) {
  if (const auto* push = std::get_if<modal_change::Push>(&change)) {
    if (!stack) {
      stack.emplace().push_back(push->entry);
      return {modal_request::ClearTransient{}};
    }
    // The active modal is pushed again on every commit that finds it open. A key path already in
    // the stack changes nothing, so the restore target recorded at its first push survives.
    for (const ModalEntry& e : *stack)
      if (e.key_path == push->entry.key_path) return {};
    stack->push_back(push->entry);
    return {modal_request::ClearTransient{}};
  }
  if (const auto* pop = std::get_if<modal_change::Pop>(&change)) {
    if (!stack) return {};
    if (stack->empty()) {
      stack.reset();
      return {};
    }
    ModalEntry last = std::move(stack->back());
    stack->pop_back();
    if (stack->empty()) stack.reset();
    // The entry has left the stack by now in either case; skip_restore only holds back the focus
    // move.
    if (pop->skip_restore || !last.restore) return {};
    return {modal_request::Restore{std::move(*last.restore), !last.quiet}};
  }
  if (!stack) return {};
  return {modal_request::FocusInitial{}};
}

namespace {

void clear_transient(Runtime& rt) {
  PointerState& p = rt.input.pointer;
  p.secondary.reset();
  p.press_state = press_state::Idle{};
  p.hover_key.reset();
}

// The modal's initial-focus element, else (with full keyboard access) its first text field,
// else its first tab stop, else its root.
void focus_initial(Runtime& rt) {
  const InputTables t = runtime_input_tables(rt);
  const ModalScope& scope = rt.input.modal;
  if (!scope.active() || scope.scope_root >= t.elements.size()) return;
  const auto root = uint32_t(scope.scope_root);
  std::optional<uint32_t> target;
  for (uint32_t i = root + 1; i < t.elements.size() && !target; ++i) {
    const ElementRecord& r = t.elements[i];
    if (!scope.outside(i) && record_focus(r).default_focus != 0 && element_is_focus_target(t, r) &&
        element_visible_for_focus(t, i))
      target = i;
  }
  if (!target && t.full_keyboard_access) {
    for (uint32_t i = root + 1; i < t.elements.size() && !target; ++i) {
      const ElementRecord& r = t.elements[i];
      if (!scope.outside(i) && r.edit_state && element_is_focus_target(t, r) && element_visible_for_focus(t, i))
        target = i;
    }
  }
  if (!target && !t.full_keyboard_access) {
    const std::vector<uint32_t> candidates = collect_focus_candidates(t);
    if (!candidates.empty()) target = candidates.front();
  }
  move_focus(rt, t.elements[target.value_or(root)].key_path, rt.input.focus.visible);
}

void restore(Runtime& rt, modal_request::Restore r) {
  // An element that is no longer in the table can't take focus back, so its path is dropped and
  // the move clears focus instead.
  if (r.key_path && !element_index_for_key(runtime_input_tables(rt), *r.key_path)) r.key_path.reset();
  move_focus(rt, std::move(r.key_path), r.ring && rt.input.focus.visible);
}

bool menu_like(std::string_view role) { return role == "menu" || role == "listbox"; }

}  // namespace

void modal_focus_scope(Runtime& rt, const ModalChange& change) {
  ModalStack stack = std::move(rt.input.modal_stack);
  std::vector<ModalRequest> requests = modal_stack_apply(stack, change);
  // The changed stack is back in the runtime before a request runs, so code reached through
  // move_focus doesn't meet a moved-from one.
  rt.input.modal_stack = std::move(stack);
  for (ModalRequest& r : requests) {
    if (std::holds_alternative<modal_request::ClearTransient>(r)) {
      clear_transient(rt);
    } else if (std::holds_alternative<modal_request::FocusInitial>(r)) {
      focus_initial(rt);
    } else {
      restore(rt, std::move(std::get<modal_request::Restore>(r)));
    }
  }
}

void modal_focus_after_commit(Runtime& rt) {
  const std::string* focused = focused_key(rt.input.focus);
  {
    const InputTables t = runtime_input_tables(rt);
    while (rt.input.modal_stack && !rt.input.modal_stack->empty() &&
           !element_index_for_key(t, rt.input.modal_stack->back().key_path)) {
      const std::string& gone = rt.input.modal_stack->back().key_path;
      // Read again on each turn, because the previous pop may have moved focus. If it sits on a
      // live element outside the vanished modal, it has already gone elsewhere and a restore would
      // pull it back.
      focused = focused_key(rt.input.focus);
      const bool moved_out = focused && element_index_for_key(t, *focused) && !key_path_within_scope(*focused, gone);
      modal_focus_scope(rt, modal_change::Pop{moved_out});
    }
  }
  const ModalScope& scope = rt.input.modal;
  const InputTables t = runtime_input_tables(rt);
  if (!scope.active() || scope.scope_root >= t.elements.size()) {
    focused = focused_key(rt.input.focus);
    // Renewed only while no modal is active, so during a modal it still holds the focus from
    // before it opened.
    rt.input.pre_modal_focus = focused ? std::optional<std::string>(*focused) : std::nullopt;
    return;
  }
  const auto root = uint32_t(scope.scope_root);
  focused = focused_key(rt.input.focus);
  const std::optional<uint32_t> f = focused ? element_index_for_key(t, *focused) : std::nullopt;
  const bool inside = f && !scope.outside(*f);
  ModalEntry entry{t.elements[root].key_path, std::nullopt, false};
  if (!inside) {
    // Emplacing makes the outer optional present even when nothing was focused, so closing the
    // modal clears focus rather than leaving it alone.
    entry.restore.emplace(focused ? std::optional<std::string>(*focused) : std::nullopt);
  } else {
    // Focus is already inside the modal, so the current element is no place to return to; the one
    // remembered before it opened is used.
    entry.restore.emplace(rt.input.pre_modal_focus);
  }
  bool menu = menu_like(t.elements[root].role_name);
  for (uint32_t i = root + 1; i < t.elements.size() && !menu; ++i)
    if (t.elements[i].parent == root && menu_like(t.elements[i].role_name)) menu = true;
  entry.quiet = menu && !rt.input.focus.visible;
  modal_focus_scope(rt, modal_change::Push{std::move(entry)});
  const ModalScope& now = rt.input.modal;
  focused = focused_key(rt.input.focus);
  const std::optional<uint32_t> g = focused ? element_index_for_key(t, *focused) : std::nullopt;
  // The push itself doesn't move focus. The refresh does, when focus is absent, hidden or outside
  // the modal.
  if (!g || t.elements[*g].hidden != 0 || now.outside(*g)) modal_focus_scope(rt, modal_change::Refresh{});
}

}  // namespace zarn
