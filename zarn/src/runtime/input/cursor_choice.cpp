#include "zarn/src/runtime/input/cursor_choice.h"

#include <optional>
#include <variant>

#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/hover.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/record_parts.h"

namespace zarn {
namespace {

// A pointer is still making the selection (a settled one leaves links their hand).
bool selecting(const InputView& iv) { return std::holds_alternative<cross_selection::Selecting>(iv.selection); }

// Any text selection, being made or made: a press then follows the selection, not its element.
bool holds_selection(const InputView& iv) { return !std::holds_alternative<cross_selection::None>(iv.selection); }

// Without the selection's services: the element its moving end names, else its anchor's.
std::optional<uint32_t> selection_element_by_key(const InputTables& t, const InputView& iv) {
  const SelectionFields* p = selection_fields(iv.selection);
  if (!p) return std::nullopt;
  if (p->focus)
    if (std::optional<uint32_t> e = element_index_for_key(t, p->focus->key)) return e;
  return element_index_for_key(t, p->anchor.key);
}

// The element a dragged selection follows: the one its moving end lies in. When that end's row
// slid out of a virtual list's window, the selectable text under the pointer, else the element
// that shows the end's text again; none when the selection is found nowhere.
std::optional<uint32_t> selection_element(const InputTables& t, const InputView& iv, Point p) {
  const InputNeighbours* n = t.neighbours;
  if (n && n->selection_resolves && n->selection_end_element && n->selection_end_by_text) {
    if (!n->selection_resolves()) return std::nullopt;
    if (std::optional<uint32_t> e = n->selection_end_element()) return e;
    if (std::optional<uint32_t> hit = hit_test_point(t, p);
        hit && !t.elements[*hit].edit_state() && record_plain_selectable_text(t.elements[*hit]))
      return hit;
    return n->selection_end_by_text();
  }
  return selection_element_by_key(t, iv);
}

// The first live copy of the pressed element, while it is shown and inside the modal scope.
std::optional<uint32_t> pressed_element(const InputTables& t, const std::string& key) {
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    if (t.elements[i].key_path != key || is_exit_masked(t, i)) continue;
    if (t.elements[i].hidden || (t.modal && t.modal->outside(i))) return std::nullopt;
    return i;
  }
  return std::nullopt;
}

// Content slides under a still pointer: the cursor stays the hovered element's, as the hover
// does, instead of flickering over what passes beneath.
std::optional<uint32_t> held_hover(const InputView& iv) {
  const PointerState& ps = iv.input.pointer;
  if (!ps.hover_key || iv.input.hover.guard != HoverGuard::Blocked || ps.secondary) return std::nullopt;
  return hover_key_lookup(iv, *ps.hover_key);
}

Cursor derive(const InputTables& t, uint32_t e, Point p, bool selection) {
  const ElementRecord& r = t.elements[e];
  const std::optional<Cursor>& own = record_handlers(r).cursor;
  if (!own && (r.edit_state() || r.role_name() == "textbox")) return Cursor{CursorKind::Text};
  if (!(r.edit_state() && own) && record_plain_selectable_text(r) && !selection && t.neighbours &&
      t.neighbours->link_at_point && t.neighbours->link_at_point(e, p))
    return Cursor{CursorKind::Pointer};
  for (std::optional<uint32_t> at = e; at; at = element_parent(t, *at))
    if (const std::optional<Cursor>& c = record_handlers(t.elements[*at]).cursor) return *c;
  return Cursor{};
}

}  // namespace

Cursor pointer_cursor_choose(const InputView& iv, bool window_focused) {
  const InputTables t = iv.tables();
  const PointerState& ps = iv.input.pointer;
  Cursor chosen;
  if (ps.pointer_position) {
    const Point p = *ps.pointer_position;
    const bool inside = p.x >= 0 && p.x < t.window_width && p.y >= 0 && p.y < t.window_height;
    const bool selection = selecting(iv);
    std::optional<uint32_t> e;
    if (!inside) {
    } else if (const PointerPress* press = pressing(ps)) {
      e = holds_selection(iv) ? selection_element(t, iv, p) : pressed_element(t, press->key);
    } else if (std::optional<uint32_t> held = held_hover(iv)) {
      e = held;
    } else if (std::optional<uint32_t> hit = hit_test_point(t, p);
               hit && !t.elements[*hit].edit_state() && record_plain_selectable_text(t.elements[*hit])) {
      e = hit;
    } else {
      e = press_target_at(t, p);
    }
    if (e) chosen = derive(t, *e, p, selection);
  }
  if (chosen.kind == CursorKind::Hidden && !window_focused) chosen = Cursor{};
  return chosen;
}

}  // namespace zarn
