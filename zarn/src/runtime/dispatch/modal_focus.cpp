/*
 * Keeps the stack of open modals and moves focus as they come and go. `modal_stack_apply` only
 * edits the stack and returns a request; `modal_focus_scope` stores the result and carries the
 * request out, through `move_focus` where focus is concerned. After a commit the vanished modals
 * are popped first, then the active one is pushed, then focus is brought inside if it still isn't
 * there. The redirect within focus groups doesn't touch the stack.
 */
#include "zarn/src/runtime/dispatch/modal_focus.h"

#include <utility>

#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/dispatch/move_focus.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/input/tab_order.h"

namespace zarn {

std::vector<ModalRequest> modal_stack_apply(ModalStack& stack, const ModalChange& change) {
  if (const auto* push = std::get_if<modal_change::Push>(&change)) {
    if (!stack) {
      stack.emplace().push_back(push->entry);
      return {modal_request::ClearTransient{}};
    }
    // A modal already on the stack isn't pushed again, so commits can push the active modal
    // repeatedly and its first entry keeps the focus it was told to restore.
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
    // An emptied stack becomes no stack at all, which is why a later refresh asks for nothing.
    if (stack->empty()) stack.reset();
    if (pop->skip_restore || !last.restore) return {};
    return {modal_request::Restore{std::move(*last.restore), !last.quiet}};
  }
  if (!stack) return {};
  return {modal_request::FocusInitial{}};
}

namespace {

// Press, hover and secondary-button state from before the modal opened are dropped together, so
// none of it carries over into the modal.
void clear_transient(const InputView& iv) {
  PointerState& p = iv.input.pointer;
  p.secondary.reset();
  p.press_state = press_state::Idle{};
  p.hover_key.reset();
}

// The modal's initial-focus element, else (with full keyboard access) its first text field,
// else its first tab stop, else its root.
void focus_initial(const InputView& iv) {
  const InputTables t = iv.tables();
  const ModalScope& scope = iv.input.modal;
  // The scope's root is an index, so it is checked against the current table before it is used.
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
      if (!scope.outside(i) && r.edit_state() && element_is_focus_target(t, r) && element_visible_for_focus(t, i))
        target = i;
    }
  }
  // This fallback and the one above exclude each other. With full keyboard access and no usable
  // text field, tab stops aren't tried and the root takes focus.
  if (!target && !t.full_keyboard_access) {
    const std::vector<uint32_t> candidates = collect_focus_candidates(t);
    if (!candidates.empty()) target = candidates.front();
  }
  move_focus(iv, t.elements[target.value_or(root)].key_path, iv.input.focus.visible);
}

void restore(const InputView& iv, modal_request::Restore r) {
  // If the element to return to is gone, the path is dropped and the move below clears focus.
  if (r.key_path && !element_index_for_key(iv.tables(), *r.key_path)) r.key_path.reset();
  // The ring comes back only if it is showing as the modal closes and the entry wasn't quiet;
  // restoring never turns it on.
  move_focus(iv, std::move(r.key_path), r.ring && iv.input.focus.visible);
}

bool menu_like(std::string_view role) { return role == "menu" || role == "listbox"; }

}  // namespace

void modal_focus_scope(const InputView& iv, const ModalChange& change) {
  ModalStack stack = std::move(iv.input.modal_stack);
  std::vector<ModalRequest> requests = modal_stack_apply(stack, change);
  // The stack goes back before any request runs, so code reached through a focus move finds the
  // updated stack, not the moved-from one.
  iv.input.modal_stack = std::move(stack);
  for (ModalRequest& r : requests) {
    if (std::holds_alternative<modal_request::ClearTransient>(r)) {
      clear_transient(iv);
    } else if (std::holds_alternative<modal_request::FocusInitial>(r)) {
      focus_initial(iv);
    } else {
      restore(iv, std::move(std::get<modal_request::Restore>(r)));
    }
  }
}

void modal_focus_after_commit(const InputView& iv, const std::optional<std::string>& commit_start_focus,
                              bool handed_over) {
  const std::string* focused = focused_key(iv.input.focus);
  {
    const InputTables t = iv.tables();
    // Pops from the top and stops at the first modal still in the table; one that vanished beneath
    // a living modal stays until that one goes.
    while (iv.input.modal_stack && !iv.input.modal_stack->empty() &&
           !element_index_for_key(t, iv.input.modal_stack->back().key_path)) {
      // Refers into the entry that the pop below removes, so it must not be used after that call.
      const std::string& gone = iv.input.modal_stack->back().key_path;
      // Read again each time round, because the previous pop may have moved focus.
      focused = focused_key(iv.input.focus);
      // Focus already on a living element outside the closed modal is where it should stay, so the
      // pop skips the restore. Focus that is gone, or still inside, gets restored.
      const bool moved_out = focused && element_index_for_key(t, *focused) && !key_path_within_scope(*focused, gone);
      modal_focus_scope(iv, modal_change::Pop{moved_out});
    }
  }
  const ModalScope& scope = iv.input.modal;
  const InputTables t = iv.tables();
  if (!scope.active() || scope.scope_root >= t.elements.size()) return;
  const auto root = uint32_t(scope.scope_root);
  focused = focused_key(iv.input.focus);
  const std::optional<uint32_t> f = focused ? element_index_for_key(t, *focused) : std::nullopt;
  const bool inside = f && !scope.outside(*f);
  ModalEntry entry{t.elements[root].key_path, std::nullopt, false};
  // Focus found inside the modal would be no use once it closes, so the focus from the start of
  // the commit is stored instead.
  if (inside || handed_over) {
    entry.restore.emplace(commit_start_focus);
  } else {
    // The restore value is an optional inside an optional. Setting the outer one even when nothing
    // has focus makes closing clear focus, whereas an unset one would leave focus alone.
    entry.restore.emplace(focused ? std::optional<std::string>(*focused) : std::nullopt);
  }
  bool menu = menu_like(t.elements[root].role_name());
  // Looks only at the root's direct children; a menu nested deeper doesn't make the modal count as
  // one.
  for (uint32_t i = root + 1; i < t.elements.size() && !menu; ++i)
    if (t.elements[i].parent == root && menu_like(t.elements[i].role_name())) menu = true;
  entry.quiet = menu && !iv.input.focus.visible;
  modal_focus_scope(iv, modal_change::Push{std::move(entry)});
  const ModalScope& now = iv.input.modal;
  focused = focused_key(iv.input.focus);
  const std::optional<uint32_t> g = focused ? element_index_for_key(t, *focused) : std::nullopt;
  // A push never moves focus itself, so this does. It runs whenever a modal is active, not just
  // when it opens: if the focused element is later removed, hidden or out of scope, focus goes to
  // the modal's initial element.
  if (!g || t.elements[*g].hidden != 0 || now.outside(*g)) modal_focus_scope(iv, modal_change::Refresh{});
}

void focus_group_redirect(const InputView& iv) {
  const std::string* focused = focused_key(iv.input.focus);
  if (!focused) return;
  const InputTables t = iv.tables();
  std::optional<uint32_t> f;
  for (uint32_t i = 0; i < t.elements.size() && !f; ++i)
    if (t.elements[i].key_path == *focused) f = i;
  if (!f) return;
  const ElementRecord& r = t.elements[*f];
  // Fields and preferred items keep the focus they were given, which also stops a redirect from
  // starting another.
  if (r.edit_state() || record_focus(r).preferred_item != 0) return;
  const std::optional<uint32_t> group = enclosing_focus_group(t, *f);
  if (!group || record_focus(t.elements[*group]).redirect_mode != 1) return;
  for (uint32_t k = 0; k < t.elements.size(); ++k) {
    const ElementRecord& e = t.elements[k];
    // The nearest group must be the same one, so a preferred item belonging to a nested group
    // isn't chosen.
    if (record_focus(e).preferred_item == 0 || !e.parent || enclosing_focus_group(t, k) != group) continue;
    const bool takes = element_is_focusable(t, e) || (e.edit_state() && e.edit_state()->editable);
    // A preferred item that can't take focus or isn't visible is passed over for the next one; if
    // none qualifies, focus stays put.
    if (!takes || !element_visible_for_focus(t, k)) continue;
    if (e.key_path != *focused) move_focus(iv, e.key_path, iv.input.focus.visible);
    return;
  }
}

}  // namespace zarn
