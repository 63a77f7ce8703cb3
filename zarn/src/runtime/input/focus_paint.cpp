#include "zarn/src/runtime/input/focus_paint.h"

#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/record_parts.h"

namespace zarn {

namespace {

// A member of a composite group (a list, tree, grid, menu or list box) shows focus as a row.
bool in_composite_group(const InputTables& t, uint32_t index) {
  for (std::optional<uint32_t> a = element_parent(t, index); a; a = element_parent(t, *a)) {
    const ElementRecord& r = t.elements[*a];
    if (record_focus(r).focus_group != 0) return role_is_composite(r.role_name);
    if (element_is_focusable(t, r)) return false;
  }
  return false;
}

// Focusable elements whose focus shows otherwise get no diagnostic ring.
bool diagnostic_ring(const InputTables& t, uint32_t index) {
  const ElementRecord& r = t.elements[index];
  if (!element_is_focusable(t, r) || !element_visible_for_focus(t, index)) return false;
  if (r.edit_state || record_has_links(r) || in_composite_group(t, index)) return false;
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
  if (!ring && !show_focusable) return {};
  std::vector<uint8_t> marks(t.elements.size(), 0);
  std::optional<uint32_t> ring_element;
  if (ring) {
    for (uint32_t i = 0; i < t.elements.size() && !ring_element; ++i)
      if (t.elements[i].key_path == *focused && !is_exit_masked(t, i)) ring_element = i;
    if (ring_element) marks[*ring_element] |= kFocusMarkRing;
  }
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    if (element_shows_focus(t, show_focusable, i)) marks[i] |= kFocusMarkShows;
    if (show_focusable && i != ring_element && diagnostic_ring(t, i)) marks[i] |= kFocusMarkRing;
  }
  return marks;
}

}  // namespace zarn
