/*
 * Holds the focus state's transitions and the element tests that focus code builds on.
 * `focus_set_state` applies one request to a state that is either Focused or Unfocused, and
 * reports whether the focused key changed. The element tests read the tables without changing
 * them: some judge whether an element's kind can take focus, others whether it is visible enough,
 * and a caller that needs both must combine them. Ancestor questions follow parent indices, while
 * scope questions compare key paths as text.
 */
#include "zarn/src/runtime/input/focus.h"

#include <array>

#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/records/record_parts.h"

namespace zarn {

namespace {

constexpr std::array<std::string_view, 9> kControlRoles = {"tab",      "link",     "radio",    "button",  "switch",
                                                           "checkbox", "combobox", "treeitem", "gridcell"};

// A parent index beyond the table is treated as no parent, so upward walks end there instead of
// reading out of range.
std::optional<uint32_t> parent_index(std::span<const ElementRecord> elements, uint32_t index) {
  const auto& p = elements[index].parent;
  if (!p || *p >= elements.size()) return std::nullopt;
  return uint32_t(*p);
}

// The element itself is not tested, and ancestors are judged by opacity alone, not by size or
// their hidden flag. The negated comparison makes a NaN opacity count as invisible.
bool ancestors_visible(std::span<const ElementRecord> elements, uint32_t index) {
  for (std::optional<uint32_t> a = parent_index(elements, index); a; a = parent_index(elements, *a)) {
    if (!(elements[*a].visual.opacity > 0)) return false;
  }
  return true;
}

// Comparisons are strictly greater than 0, so NaN fails them.
bool own_size_visible(const ElementRecord& r) {
  return r.visual.opacity > 0 && r.rect[2] > 0 && r.rect[3] > 0;
}

}  // namespace

FocusChange focus_set_state(FocusState& state, FocusRequest request) {
  return std::visit(
      [&](auto&& req) -> FocusChange {
        using T = std::decay_t<decltype(req)>;
        if constexpr (std::is_same_v<T, focus_request::Set>) {
          // Applied before the key is compared, so setting the key that already has focus can
          // still show or hide the ring while the result is Unchanged.
          state.visible = req.visible;
          if (auto* f = std::get_if<Focused>(&state.current)) {
            if (!req.key_path) {
              // Both strings are taken out of the old state before the assignment below destroys
              // it. Clearing focus from "a/b" with start point "a/c" leaves start "a/c" and last
              // focused "a/b"; without a start point both become "a/b".
              std::string lost = std::move(f->key_path);
              std::optional<std::string> start = f->start_point ? std::move(f->start_point) : std::optional(lost);
              state.current = Unfocused{std::move(start), std::move(lost)};
              return FocusChange::Changed;
            }
            // Focusing the same key again drops the start point but keeps the highlight, whereas a
            // new key starts with highlight 0.
            if (*req.key_path == f->key_path) {
              f->start_point.reset();
              return FocusChange::Unchanged;
            }
            state.current = Focused{std::move(*req.key_path), std::nullopt, 0};
            return FocusChange::Changed;
          }
          // Clearing when nothing is focused keeps the remembered start point and last focused
          // key.
          if (!req.key_path) return FocusChange::Unchanged;
          state.current = Focused{std::move(*req.key_path), std::nullopt, 0};
          return FocusChange::Changed;
        } else if constexpr (std::is_same_v<T, focus_request::SetHighlight>) {
          if (auto* f = std::get_if<Focused>(&state.current)) f->highlight = req.highlight;
        } else if constexpr (std::is_same_v<T, focus_request::ShowRing>) {
          state.visible = true;
        } else if constexpr (std::is_same_v<T, focus_request::HideRing>) {
          state.visible = false;
        } else if constexpr (std::is_same_v<T, focus_request::SetStartPoint>) {
          // Both alternatives have a start point, so this works with or without focus. The
          // highlight request does nothing while unfocused, and forgetting the last key does
          // nothing while focused.
          std::visit([&](auto& c) { c.start_point = std::move(req.key_path); }, state.current);
        } else if constexpr (std::is_same_v<T, focus_request::ForgetLastFocused>) {
          if (auto* u = std::get_if<Unfocused>(&state.current)) u->last_focused.reset();
        }
        // Reached by the requests other than Set. They report Unchanged even when they alter the
        // ring or the highlight, since the result speaks only of the focused key.
        return FocusChange::Unchanged;
      },
      std::move(request));
}

// The pointer leads into `state` and must not be kept across a call that changes the focus; null
// means nothing is focused.
const std::string* focused_key(const FocusState& state) {
  const auto* f = std::get_if<Focused>(&state.current);
  return f ? &f->key_path : nullptr;
}

bool element_is_focusable(const InputTables& t, const ElementRecord& r) {
  const FocusRecord& f = record_focus(r);
  // Tested first, so an element carrying both flags is focusable; `unfocusable` only blocks the
  // full keyboard access route below.
  if (f.focusable != 0) return true;
  if (!t.full_keyboard_access || f.unfocusable != 0) return false;
  if (!record_handlers(r).on_press) return false;
  for (std::string_view role : kControlRoles) {
    if (r.role_name() == role) return true;
  }
  return false;
}

bool element_is_focus_target(const InputTables& t, const ElementRecord& r) {
  return element_is_focusable(t, r) || record_editable(r);
}

bool element_visible_for_focus(const InputTables& t, uint32_t index) {
  if (index >= t.elements.size()) return false;
  const ElementRecord& r = t.elements[index];
  if (!ancestors_visible(t.elements, index)) return false;
  if (r.hidden != 0) return false;
  if (t.modal && t.modal->outside(index)) return false;
  if (is_exit_masked(t, index)) return false;
  return own_size_visible(r);
}

bool element_is_shown(std::span<const ElementRecord> elements, uint32_t index) {
  if (index >= elements.size()) return false;
  const ElementRecord& r = elements[index];
  return r.hidden == 0 && own_size_visible(r) && ancestors_visible(elements, index);
}

bool key_path_within_scope(std::string_view key_path, std::string_view scope) {
  if (key_path.size() == scope.size()) return key_path == scope;
  if (scope.empty()) return true;
  // The "/" check keeps siblings with a common prefix apart: scope "list/1" contains "list/1/a"
  // but not "list/10". The longer length is tested first, which makes the index valid.
  return key_path.size() > scope.size() && key_path.substr(0, scope.size()) == scope && key_path[scope.size()] == '/';
}

// Neither index is checked here, so both must be within `elements`.
bool key_within_scope(std::span<const ElementRecord> elements, uint32_t index, uint32_t scope_index) {
  return key_path_within_scope(elements[index].key_path, elements[scope_index].key_path);
}

bool role_is_composite(std::string_view role) {
  return role == "list" || role == "tree" || role == "grid" || role == "menu" || role == "listbox";
}

std::optional<uint32_t> enclosing_focus_group(const InputTables& t, uint32_t index) {
  for (std::optional<uint32_t> a = parent_index(t.elements, index); a; a = parent_index(t.elements, *a)) {
    const ElementRecord& r = t.elements[*a];
    // Tested before focusability, so a group that can itself take focus is still found. For a
    // button in a focusable row in a list marked as a group, the row's group is the list, but the
    // button has none because the row ends its search.
    if (record_focus(r).focus_group != 0) return a;
    if (element_is_focusable(t, r)) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace zarn
