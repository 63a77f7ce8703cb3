/*
 * Turns the element table into a list of accessibility entries, each with an id, a role, a
 * placement and a fingerprint that tells the caller whether its node must be sent again. a11y_walk
 * first goes down the table, relying on parents standing before their children, and hands
 * placement and omission from parent to child. It then makes each element's node with
 * a11y_node_properties and hashes it together with text, selection, list position and children.
 * Data that reaches a sent node must also reach its fingerprint, or a change to it stays unsent.
 */
#include "zarn/src/a11y/walk.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "zarn/src/a11y/hash.h"
#include "zarn/src/a11y/key_refs.h"
#include "zarn/src/a11y/menu_nodes.h"
#include "zarn/src/a11y/roles.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/records/record_parts.h"

namespace zarn {
namespace {

// Counted in bytes, not characters.
constexpr size_t kNameLimit = 400;

// The range from tab to carriage return also covers line feed, vertical tab and form feed. The
// unsigned type keeps UTF-8 bytes above 0x7F from comparing as negative numbers.
bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<uint32_t> parent_of(const A11yView& v, uint32_t i) { return element_parent(v.t, i); }

uint32_t subtree_end(const A11yView& v, uint32_t i) { return a11y_subtree_end(v, i); }

// Any one of the three marks is enough. The label, value and name functions ask this before they
// use an element's text, so a new way to expose text must ask it too.
bool record_secure(const ElementRecord& r) {
  const TextContent* t = r.text.get();
  if (t && (t->secure != 0 || (t->extras.get() && t->extras.get()->masked != 0))) return true;
  return r.edit_state() && r.edit_state()->secure != 0;
}

const std::string* text_of(const ElementRecord& r) {
  const TextContent* t = r.text.get();
  return t ? &t->text : nullptr;
}

// Written as a negated comparison so that an opacity that is not a number also counts as hidden.
// It looks at this element alone; callers skip or leave out the subtree themselves.
bool hidden_from_tree(const ElementRecord& r) { return r.hidden != 0 || !(r.visual.opacity > 0.01f); }

std::string separators_replaced(std::string s) {
  for (char& c : s) {
    if (c == '\x1f') c = ' ';
    if (c == '\x1e') c = '\n';
  }
  return s;
}

bool role_named_from_descendants(A11yRole r) {
  using R = A11yRole;
  switch (r) {
    case R::Cell: case R::Row: case R::ListItem: case R::TreeItem: case R::ListBoxOption:
    case R::DefaultButton: case R::RowHeader: case R::ColumnHeader: case R::Switch: case R::Alert:
    case R::GridCell: case R::Heading: case R::MenuItemCheckBox: case R::MenuItemRadio:
    case R::Status: case R::Tab: case R::Tooltip:
      return true;
    default:
      return false;
  }
}

// The first source that gives text wins: the explicit label, the labelled_by element, descendants
// for certain roles, then the element's own text. name_text is what set_description later compares
// the tooltip with; it stays empty when the name was gathered from descendants.
void set_label(const A11yView& v, uint32_t i, A11yRole role, A11yNode& n, std::optional<std::string>& name_text) {
  const ElementRecord& r = v.t.elements[i];
  const ElProps& p = record_props(r);
  const std::string* text = text_of(r);
  const bool field = r.edit_state().get() != nullptr;
  const bool secure = record_secure(r);
  if (p.label && has_non_space(*p.label)) {
    n.label = *p.label;
    name_text = *p.label;
    return;
  }
  if (const StateExtra* x = p.state_extra.get(); x && x->labelled_by) {
    if (std::optional<uint32_t> by = a11y_resolve_key_ref(v, i, *x->labelled_by)) {
      std::string named = a11y_element_name_text(v, *by);
      if (!named.empty()) {
        name_text = named;
        n.label = std::move(named);
        return;
      }
    }
  }
  if (!field && !secure && text) name_text = *text;
  // An element's own text beats its descendants' text, except in a field, whose text is its value
  // and not its name.
  if ((field || !text) && role_named_from_descendants(role)) {
    std::string d = a11y_descendant_name_text(v, i);
    if (!d.empty()) {
      n.label = std::move(d);
      return;
    }
  }
  // A Label's text is left out here because a11y_node_properties puts it into the value.
  if (text && !field && !secure && role != A11yRole::Label) n.label = *text;
}

// An explicit description comes first, then the described_by element's name, then the tooltip. A
// reference that doesn't resolve or gives an empty name falls through to the tooltip.
void set_description(const A11yView& v, uint32_t i, A11yNode& n, const std::optional<std::string>& name_text) {
  const ElProps& p = record_props(v.t.elements[i]);
  const StateExtra* x = p.state_extra.get();
  if (x && x->description) {
    // Present but empty: the view asked for no description at all.
    if (!x->description->empty()) n.description = separators_replaced(*x->description);
    return;
  }
  if (x && x->described_by) {
    if (std::optional<uint32_t> by = a11y_resolve_key_ref(v, i, *x->described_by)) {
      std::string d = a11y_element_name_text(v, *by);
      if (!d.empty()) {
        n.description = separators_replaced(std::move(d));
        return;
      }
    }
  }
  if (!p.tooltip) return;
  const std::string_view tip = trim(*p.tooltip);
  if (tip.empty()) return;
  if (name_text) {
    const std::string_view name = trim(*name_text);
    // A tooltip that starts with the name is dropped: with the name "Save", the tooltip "Save the
    // file" gives no description, while "Write to disk" does.
    if (tip.substr(0, name.size()) == name) return;
  }
  n.description = separators_replaced(*p.tooltip);
}

void set_scroll(const A11yView& v, uint32_t i, A11yNode& n) {
  const ScrollState* s = a11y_scroll_state(v, i);
  if (!s) return;
  const auto [px, py] = a11y_painted_offsets(*s);
  // Moves the content by the painted offsets, while the scroll values below report the logical
  // ones. Painted 120 px down, the last number is -120.
  n.transform = std::array<double, 6>{1, 0, 0, 1, -double(px), -double(py)};
  n.flags |= kA11yClips;
  n.scroll_y = s->offset;
  n.scroll_y_min = 0;
  n.scroll_y_max = std::max(s->max_offset, 0.0);
  // Without horizontal room the x values stay unset, so the node reports vertical scrolling only.
  if (s->x_max_offset > 0) {
    n.scroll_x = s->x_offset;
    n.scroll_x_min = 0;
    n.scroll_x_max = s->x_max_offset;
  }
}

// Boxes already include scrolling, so the painted offsets of all viewports above are added back
// and the nodes' transforms take them off again. A viewport adds its own offset as well, because
// its transform applies to its own bounds: a box at y 50 painted 120 px down gets 170, and 170 -
// 120 is 50 again.
void set_bounds(const A11yView& v, uint32_t i, const A11yPlacement& p, A11yNode& n) {
  if (i >= v.t.boxes.size() || !v.t.boxes[i]) return;
  const ElementBox& b = *v.t.boxes[i];
  float ox = p.scroll_offset[0], oy = p.scroll_offset[1];
  if (const ScrollState* s = a11y_scroll_state(v, i)) {
    const auto off = a11y_painted_offsets(*s);
    ox += off[0];
    oy += off[1];
  }
  const double x0 = a11y_snap(double(b.x + ox)), y0 = a11y_snap(double(b.y + oy));
  // The size is snapped apart from the origin, so it doesn't vary with the position; negative
  // sizes become 0.
  n.bounds = std::array<double, 4>{x0, y0, x0 + a11y_snap(std::max(double(b.width), 0.0)),
                                   y0 + a11y_snap(std::max(double(b.height), 0.0))};
}

void set_actions(const A11yView& v, uint32_t i, const A11yPlacement& p, A11yNode& n) {
  const ElementRecord& r = v.t.elements[i];
  const ElHandlers& h = record_handlers(r);
  const FocusRecord& f = record_focus(r);
  const bool disabled = record_props(r).disabled != 0;
  const bool outside = v.t.modal && v.t.modal->outside(i);
  // A disabled element, or one outside the open modal, offers none of the actions in this block.
  // Scrolling into view, added after it, remains.
  if (!disabled && !outside) {
    const bool field = r.edit_state().get() != nullptr;
    const bool bound = record_editable(r);
    if (h.on_press || field) n.actions |= kA11yClick;
    if ((element_is_focusable(v.t, r) || bound) && element_visible_for_focus(v.t, i)) n.actions |= kA11yFocus;
    if (h.on_secondary_press) n.actions |= kA11yContextMenu;
    const ElProps& props = record_props(r);
    // Without a press handler there is nothing to carry out the change, so the node shows its
    // expanded state but offers no action for it.
    if (props.expanded != kExpandedNone && h.on_press) n.actions |= props.expanded == 1 ? kA11yCollapse : kA11yExpand;
    if (f.value_step) {
      n.actions |= kA11yIncrement | kA11yDecrement;
      const StateExtra* x = props.state_extra.get();
      // Setting a value directly needs a range with a positive step, unlike stepping up and down;
      // editable fields get the same action below.
      if (x && x->range && x->range->step && *x->range->step > 0) n.actions |= kA11ySetValue;
    }
    if (bound) n.actions |= kA11yReplaceSelectedText | kA11ySetTextSelection | kA11ySetValue;
    if (const ScrollState* s = a11y_scroll_state(v, i)) {
      n.actions |= kA11yScrollUp | kA11yScrollDown | kA11ySetScrollOffset;
      if (s->x_max_offset > 0) n.actions |= kA11yScrollLeft | kA11yScrollRight;
    }
  }
  if (p.in_scroll) n.actions |= kA11yScrollIntoView;
}

// Invalid, read-only and sort; value text, range, shortcut, busy and set position come later,
// after the active descendant, so that the value text replaces a label's own value.
void set_extended(const StateExtra* x, A11yNode& n) {
  if (x->invalid) n.invalid = true;
  if (x->read_only) n.flags |= kA11yReadOnly;
  if (x->sort == A11ySort::Ascending) n.sort = A11ySortDirection::Ascending;
  if (x->sort == A11ySort::Descending) n.sort = A11ySortDirection::Descending;
}

void set_extended_values(const StateExtra* x, A11yNode& n) {
  if (x->busy) n.flags |= kA11yBusy;
  if (x->value_text) n.value = *x->value_text;
  if (x->range) {
    n.numeric_value = x->range->value;
    n.numeric_min = x->range->min;
    n.numeric_max = x->range->max;
    if (x->range->step) n.numeric_step = *x->range->step;
  }
  if (x->shortcut) n.shortcut = *x->shortcut;
  // Positions are given from 1 and stored from 0: 3 becomes 2. A position of 0 or less also
  // becomes 0 instead of wrapping around.
  if (x->position_in_set) n.position_in_set = uint32_t((*x->position_in_set)[0] > 0 ? (*x->position_in_set)[0] - 1 : 0);
}

// The bus's relations: the nodes of the elements the references name, when they have nodes.
void set_relations(const A11yView& v, uint32_t i, const StateExtra* x, A11yNode& n) {
  if (!x) return;
  auto node_of = [&](const std::optional<std::string>& ref) -> std::optional<uint64_t> {
    if (!ref) return std::nullopt;
    std::optional<uint32_t> j = a11y_resolve_key_ref(v, i, *ref);
    // An element without a role gets no node, so a relation to it would point at nothing.
    if (!j || !a11y_node_role(v, *j)) return std::nullopt;
    return a11y_element_node_id(v.t.elements[*j].node_id);
  };
  n.labelled_by = node_of(x->labelled_by);
  n.described_by = node_of(x->described_by);
}

bool inside_focus_group(const A11yView& v, uint32_t i) {
  for (std::optional<uint32_t> a = parent_of(v, i); a; a = parent_of(v, *a))
    if (record_focus(v.t.elements[*a]).focus_group != 0) return true;
  return false;
}

// Selection has three states: true, false and unset. False is reported only inside a focus group;
// elsewhere an unselected row says nothing about selection.
void set_selected(const A11yView& v, uint32_t i, A11yRole role, A11yNode& n) {
  using R = A11yRole;
  if (role != R::Row && role != R::ListItem && role != R::TreeItem && role != R::ListBoxOption && role != R::Tab &&
      role != R::GridCell)
    return;
  if (record_props(v.t.elements[i]).selected != 0)
    n.selected = true;
  else if (inside_focus_group(v, i))
    n.selected = false;
}

// An explicit setting beats the role: a "log" element set to Off gets no live setting, while an
// unspecified one is polite.
void set_live(const ElementRecord& r, A11yNode& n) {
  switch (record_props(r).live) {
    case LiveSetting::Polite: n.live = A11yLive::Polite; return;
    case LiveSetting::Assertive: n.live = A11yLive::Assertive; return;
    case LiveSetting::Off: return;
    case LiveSetting::Unspecified:
      if (r.role_name() == "log" || r.role_name() == "status") n.live = A11yLive::Polite;
      if (r.role_name() == "alert") n.live = A11yLive::Assertive;
      return;
  }
}

// Covers the fields that a11y_node_properties fills; a field added there must be added here.
// Optional values are shifted by one so that unset differs from the lowest value: expanded gives 0
// when unset, 1 for false and 2 for true.
void hash_node(A11yHasher& h, const A11yNode& n) {
  h.u64(uint64_t(n.role));
  h.u64(n.actions);
  h.u64(n.flags);
  for (const auto* s : {&n.author_id, &n.label, &n.value, &n.description, &n.placeholder, &n.shortcut, &n.url})
    h.opt_str(*s);
  h.opt_num(n.active_descendant);
  for (const auto* d : {&n.numeric_value, &n.numeric_min, &n.numeric_max, &n.numeric_step, &n.scroll_y, &n.scroll_y_min,
                        &n.scroll_y_max, &n.scroll_x, &n.scroll_x_min, &n.scroll_x_max})
    h.opt_num(*d);
  h.opt_num(n.level);
  h.opt_num(n.position_in_set);
  h.opt_num(n.set_size);
  h.u64(n.expanded ? 1 + *n.expanded : 0);
  h.u64(n.selected ? 1 + *n.selected : 0);
  h.u64(n.invalid);
  h.u64(n.toggled ? 1 + uint64_t(*n.toggled) : 0);
  h.u64(n.live ? 1 + uint64_t(*n.live) : 0);
  h.u64(n.sort ? 1 + uint64_t(*n.sort) : 0);
  h.opt_num(n.labelled_by);
  h.opt_num(n.described_by);
  h.u64(n.transform.has_value());
  if (n.transform)
    for (double d : *n.transform) h.f64(d);
  h.u64(n.bounds.has_value());
  if (n.bounds)
    for (double d : *n.bounds) h.f64(d);
}

}  // namespace

void append_name_text(std::string& name, std::string_view text) {
  text = trim(text);
  if (text.empty()) return;
  if (!name.empty()) {
    // At 399 bytes the space alone fills the name to 400, which ends the loop in
    // a11y_descendant_name_text. At 398 bytes the space makes 399 and one more byte fits. A caller
    // must stop at the limit itself, since a further call would still add a space.
    const bool full = name.size() >= kNameLimit - 1;
    name.push_back(' ');
    if (full) return;
  }
  size_t take = std::min(text.size(), kNameLimit > name.size() ? kNameLimit - name.size() : 0);
  // Back to the start of a character when the cut falls inside one.
  while (take > 0 && take < text.size() && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) --take;
  name.append(text.substr(0, take));
}

// Goes through the subtree in table order. Hidden and secure elements are skipped with all they
// contain, and a label stands for its whole subtree, so text below it isn't read twice. A field's
// own text is left out, but its children are still visited.
std::string a11y_descendant_name_text(const A11yView& v, uint32_t index) {
  std::string name;
  const uint32_t end = subtree_end(v, index);
  for (uint32_t j = index + 1; j < end && name.size() < kNameLimit;) {
    const ElementRecord& r = v.t.elements[j];
    if (hidden_from_tree(r) || record_secure(r)) {
      j = subtree_end(v, j);
      continue;
    }
    const ElProps& p = record_props(r);
    if (p.label && has_non_space(*p.label)) {
      append_name_text(name, *p.label);
      j = subtree_end(v, j);
      continue;
    }
    if (const std::string* t = text_of(r); t && !r.edit_state()) append_name_text(name, *t);
    ++j;
  }
  return name;
}

// The element itself may be hidden and still name another one; only its hidden descendants are
// skipped. A secure element gives an empty string, which callers take as no name.
std::string a11y_element_name_text(const A11yView& v, uint32_t index) {
  const ElementRecord& r = v.t.elements[index];
  if (record_secure(r)) return {};
  const ElProps& p = record_props(r);
  if (p.label && has_non_space(*p.label)) return std::string(trim(*p.label));
  const std::string* t = text_of(r);
  if (r.edit_state() || !t) return a11y_descendant_name_text(v, index);
  return std::string(trim(*t));
}

std::optional<uint32_t> a11y_focused_element(const A11yView& v) {
  const std::string* key = v.t.focus ? focused_key(*v.t.focus) : nullptr;
  if (!key) return std::nullopt;
  for (uint32_t i = 0; i < v.t.elements.size(); ++i)
    if (v.t.elements[i].key_path == *key) return i;
  return std::nullopt;
}

// Fills all that depends on the element itself and leaves children and set size unset. The order
// matters, as later steps overwrite earlier ones: a Label's text, then the value text, then a
// field's text all go into the value.
A11yNode a11y_node_properties(const A11yView& v, uint32_t i, A11yRole role, const A11yPlacement& p) {
  const ElementRecord& r = v.t.elements[i];
  const ElProps& props = record_props(r);
  const std::string* text = text_of(r);
  const bool field = r.edit_state().get() != nullptr;
  const bool secure = record_secure(r);
  A11yNode n;
  n.role = role;
  if (r.key()) n.author_id = *r.key();
  std::optional<std::string> name_text;
  set_label(v, i, role, n, name_text);
  if (role == A11yRole::Label && text && !field && !secure) n.value = *text;
  set_description(v, i, n, name_text);
  const StateExtra* x = props.state_extra.get();
  if (x) set_extended(x, n);
  if (std::optional<uint32_t> d = a11y_resolve_active_descendant(v, i))
    n.active_descendant = a11y_element_node_id(v.t.elements[*d].node_id);
  if (x) set_extended_values(x, n);
  set_relations(v, i, x, n);
  // Levels are given from 1 and stored from 0: level 2 becomes 1, and 0 stays 0.
  if (props.level) n.level = *props.level > 0 ? *props.level - 1 : 0;
  if (props.expanded != kExpandedNone) n.expanded = props.expanded == 1;
  if (props.checked != kCheckedNone)
    n.toggled = props.checked == 0 ? A11yToggled::False : props.checked == 1 ? A11yToggled::True : A11yToggled::Mixed;
  else if (role == A11yRole::RadioButton)
    n.toggled = props.selected != 0 ? A11yToggled::True : A11yToggled::False;
  set_selected(v, i, role, n);
  set_live(r, n);
  const A11yRoleFacts facts = a11y_role_facts(v, i);
  if (facts.modal) n.flags |= kA11yModal;
  if (props.disabled != 0) n.flags |= kA11yDisabled;
  set_scroll(v, i, n);
  set_bounds(v, i, p, n);
  set_actions(v, i, p, n);
  if (const EditState* e = r.edit_state().get()) {
    if (!e->second_text.empty()) n.placeholder = std::string(e->second_text.view());
    // A secure field's text is kept out of the value. Other fields replace any value text set
    // above with what they hold.
    if (e->secure == 0) n.value = std::string(e->text.view());
    if (!e->owner) n.flags |= kA11yReadOnly;
  }
  return n;
}

A11yWalk a11y_walk(const A11yView& v) {
  const size_t count = v.t.elements.size();
  A11yWalk w;
  A11yWalkEntry window;
  window.window = true;
  // Entry 0 is the window and has no element, so the loop that makes nodes starts at 1.
  w.entries.push_back(window);
  std::vector<A11yPlacement> placement(count);
  std::vector<uint8_t> left_out(count, 0);
  std::vector<int64_t> entry_of(count, -1);
  // Ancestors of what lies inside an open modal stay, so the modal keeps its place in the tree.
  std::vector<uint8_t> holds_inside;
  if (v.t.modal && v.t.modal->active()) {
    holds_inside.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
      if (v.t.modal->outside(i)) continue;
      // The climb stops at the first marked ancestor, because those above it were marked along
      // with it.
      for (std::optional<uint32_t> a = parent_of(v, i); a && !holds_inside[*a]; a = parent_of(v, *a)) holds_inside[*a] = 1;
    }
  }
  const std::optional<uint32_t> focused = a11y_focused_element(v);
  for (uint32_t i = 0; i < count; ++i) {
    const ElementRecord& r = v.t.elements[i];
    A11yPlacement pl;
    if (std::optional<uint32_t> parent = parent_of(v, i)) {
      // Starting from the parent's placement lets an element without a role pass on its nearest
      // ancestor's entry, so its children attach there and no level is missing.
      pl = placement[*parent];
      if (entry_of[*parent] >= 0) pl.parent_entry = uint32_t(entry_of[*parent]);
      if (const ScrollState* s = a11y_scroll_state(v, *parent)) {
        const auto off = a11y_painted_offsets(*s);
        // Offsets of nested viewports add up: 100 outside and 30 inside give 130. The viewport's
        // own offset counts for its children only; set_bounds adds it for the viewport itself.
        pl.scroll_offset[0] += off[0];
        pl.scroll_offset[1] += off[1];
        pl.in_scroll = true;
      }
      if (left_out[*parent]) left_out[i] = 1;
    }
    placement[i] = pl;
    if (!left_out[i]) {
      const bool outside_modal = v.t.modal && v.t.modal->outside(i) && !(holds_inside.size() > i && holds_inside[i]);
      // The mark passes to all descendants through the check above, which is why ancestors of the
      // modal's content must be spared here.
      if (hidden_from_tree(r) || is_exit_masked(v.t, i) || outside_modal) left_out[i] = 1;
    }
    if (left_out[i]) continue;
    const std::optional<A11yRole> role = a11y_node_role(v, i);
    if (!role) continue;
    A11yWalkEntry e;
    e.element = i;
    e.placement = pl;
    e.node_id = a11y_element_node_id(r.node_id);
    e.role = *role;
    entry_of[i] = int64_t(w.entries.size());
    w.child_links.emplace_back(pl.parent_entry, e.node_id);
    if (a11y_scroll_state(v, i)) w.scroll_viewports.emplace_back(i, pl);
    if (focused && *focused == i) {
      w.focus = e.node_id;
      const TextContent* t = r.text.get();
      // A link index past the text's links leaves the focus on the element itself.
      const size_t links = t && t->extras.get() ? t->extras.get()->links.size() : 0;
      if (v.t.link_focus && *v.t.link_focus < links)
        w.focus = e.node_id + kA11yLinkBase + std::min<uint64_t>(*v.t.link_focus, 32767);
    }
    w.entries.push_back(e);
    // A child that tells its place in a set tells its parent how big the set is.
    if (const StateExtra* x = record_props(r).state_extra.get(); x && x->position_in_set)
      w.entries[pl.parent_entry].declared_set_size = (*x->position_in_set)[1];
  }
  // Fingerprints: the node the entry makes, its children and its declared set size.
  std::vector<A11yHasher> hashers(w.entries.size());
  for (size_t k = 1; k < w.entries.size(); ++k) {
    A11yWalkEntry& e = w.entries[k];
    hash_node(hashers[k], a11y_node_properties(v, e.element, e.role, e.placement));
    // Hashed apart from the node, since text may be in neither label nor value, as when an
    // explicit label replaces it, and the text runs still depend on it.
    if (const std::string* t = text_of(v.t.elements[e.element])) hashers[k].str(*t);
    // The node carries a field's selection, or its caret while composing: a move must send it.
    if (const EditState* es = v.t.elements[e.element].edit_state().get()) {
      hashers[k].u64(es->anchor);
      hashers[k].u64(es->caret);
      hashers[k].u64(es->composition.has_value());
      if (es->composition) {
        hashers[k].u64(es->composition->length);
        hashers[k].opt_num(es->composition->caret);
        hashers[k].u64(es->composition->clause_start);
        hashers[k].u64(es->composition->clause_end);
      }
    }
    // These two aren't part of the node made above, so they are hashed here: a list growing from
    // 100 to 101 rows changes its fingerprint even if the same rows are realised.
    hashers[k].opt_num(a11y_virtual_set_size(v, e.element));
    hashers[k].opt_num(a11y_virtual_row_position(v, e.element));
  }
  // The window has no element to make a node from, so the viewport, scale, tooltip, title,
  // announcements and menu are hashed directly.
  A11yHasher& root = hashers[0];
  root.f64(v.viewport_w);
  root.f64(v.viewport_h);
  root.f64(v.scale);
  if (v.tooltip) {
    root.str(v.tooltip->text);
    for (float f : v.tooltip->rect) root.f64(f);
  }
  root.opt_str(v.handler_title);
  root.u64(v.announcements);
  a11y_hash_menu(v, root);
  // Child ids go in by table order, so adding, removing or reordering a child changes the parent's
  // fingerprint and its child list is sent again.
  for (const auto& [parent, child] : w.child_links) hashers[parent].u64(child);
  for (size_t k = 0; k < w.entries.size(); ++k) {
    hashers[k].opt_num(w.entries[k].declared_set_size);
    w.entries[k].fingerprint = hashers[k].h;
  }
  return w;
}

}  // namespace zarn
