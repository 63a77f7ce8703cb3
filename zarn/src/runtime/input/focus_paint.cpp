#include "zarn/src/runtime/input/focus_paint.h"

#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/records/record_parts.h"

namespace zarn {

namespace {

// A member of a composite group (a list, tree, grid, menu or list box) shows focus as a row.
bool in_composite_group(const InputTables& t, uint32_t index) {
  for (std::optional<uint32_t> a = element_parent(t, index); a; a = element_parent(t, *a)) {
    const ElementRecord& r = t.elements[*a];
    if (record_focus(r).focus_group != 0) return role_is_composite(r.role_name());
    if (element_is_focusable(t, r)) return false;
  }
  return false;
}

const Outline* own_ring(const ElementRecord& r) {
  const Decoration* deco = r.visual.decoration.get();
  return deco && deco->focus_ring ? &*deco->focus_ring : nullptr;
}

// The element's key is the focused key or a path the focused key lies under.
bool holds_focus_within(const ElementRecord& r, const std::string& focused) {
  return focused.starts_with(r.key_path) &&
         (focused.size() == r.key_path.size() || focused[r.key_path.size()] == '/');
}

// The first of the element and its ancestors that takes focus and is shown: whose focus a ring
// declared on the element stands for.
std::optional<uint32_t> shown_focus_owner(const InputTables& t, uint32_t index) {
  for (std::optional<uint32_t> e = index; e; e = element_parent(t, *e))
    if (element_is_focusable(t, t.elements[*e])) {
      if (element_visible_for_focus(t, *e)) return e;
      return std::nullopt;
    }
  return std::nullopt;
}

// Focusable elements whose focus shows otherwise get no diagnostic ring.
bool diagnostic_ring(const InputTables& t, uint32_t index, const std::vector<uint8_t>& ring_owners) {
  const ElementRecord& r = t.elements[index];
  if (!element_is_focusable(t, r) || !element_visible_for_focus(t, index)) return false;
  if (r.edit_state() || record_has_links(r) || in_composite_group(t, index)) return false;
  if (index < ring_owners.size() && ring_owners[index]) return false;
  const Decoration* deco = r.visual.decoration.get();
  return !(deco && deco->focused_color);
}

}  // namespace

bool element_shows_focus(const InputTables& t, bool show_focusable, uint32_t index) {
  if (show_focusable) {
    for (std::optional<uint32_t> e = index; e; e = element_parent(t, *e))
      if (element_is_focus_target(t, t.elements[*e]) && element_visible_for_focus(t, *e)) return true;
    return false;
  }
  if (!t.focus || !t.focus->visible) return false;
  const std::string* focused = focused_key(*t.focus);
  if (!focused) return false;
  for (std::optional<uint32_t> e = index; e; e = element_parent(t, *e)) {
    const ElementRecord& r = t.elements[*e];
    if (r.key_path == *focused) return true;
    if (element_is_focusable(t, r)) return false;
  }
  return false;
}

std::vector<uint8_t> focus_paint_marks(const InputTables& t, bool show_focusable) {
  const std::string* focused = t.focus ? focused_key(*t.focus) : nullptr;
  const bool ring = focused && t.focus->visible;
  bool own_rings = false;
  for (const ElementRecord& r : t.elements) own_rings = own_rings || own_ring(r);
  if (!ring && !show_focusable && !(focused && own_rings)) return {};
  std::vector<uint8_t> marks(t.elements.size(), 0);

  // Declared rings: matched by key while focus is on or under the element, else while it shows
  // focus; one that shows focus for the owner it lies in takes the owner's standard ring.
  std::vector<uint8_t> ring_owners;
  bool ring_taken = false;
  if (own_rings) {
    ring_owners.assign(t.elements.size(), 0);
    for (uint32_t i = 0; i < t.elements.size(); ++i) {
      const ElementRecord& r = t.elements[i];
      const Outline* own = own_ring(r);
      if (!own || is_exit_masked(t, i)) continue;
      if (const std::optional<uint32_t> owner = shown_focus_owner(t, i); owner && *owner != i)
        ring_owners[*owner] = 1;
      const bool by_key = r.visual.decoration.get()->focus_ring_by_key != 0;
      const bool shows = by_key ? focused && holds_focus_within(r, *focused)
                                : element_shows_focus(t, show_focusable, i);
      if (!shows) continue;
      marks[i] |= kFocusMarkOwnRing;
      if (!by_key && !(focused && r.key_path == *focused)) ring_taken = true;
    }
  }

  std::optional<uint32_t> ring_element;
  if (ring && !ring_taken) {
    for (uint32_t i = 0; i < t.elements.size() && !ring_element; ++i)
      if (t.elements[i].key_path == *focused && !is_exit_masked(t, i)) ring_element = i;
    // A field shows its focus by its caret: the ring would sit on its text.
    if (ring_element && t.elements[*ring_element].edit_state()) ring_element.reset();
    if (ring_element) marks[*ring_element] |= kFocusMarkRing;
  }
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    if (element_shows_focus(t, show_focusable, i)) marks[i] |= kFocusMarkShows;
    if (show_focusable && i != ring_element && diagnostic_ring(t, i, ring_owners)) marks[i] |= kFocusMarkRing;
  }
  return marks;
}

}  // namespace zarn
