/*
 * Decides which role an element's node gets, or that it gets no node. a11y_node_role gathers facts
 * from the element's records, looks up the role name with them, and falls back to a group for an
 * element that can take focus. The lookup is ordered: text fields first, then the fixed table,
 * then names whose role depends on the facts, and last a choice from the facts alone.
 */
#include "zarn/src/a11y/roles.h"

#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/records/record_parts.h"

namespace zarn {

bool has_non_space(std::string_view s) {
  // Compares bytes, so any byte of a multi-byte character counts as text: a lone no-break space in
  // UTF-8 gives true.
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return true;
  return false;
}

namespace {

const std::unordered_map<std::string_view, A11yRole>& fixed_roles() {
  using R = A11yRole;
  // Built on first use and never changed. The keys are views of string literals, which outlive the
  // map. Names whose role depends on the facts, such as "button" or "icon", must stay out, because
  // a hit here ends the lookup.
  static const std::unordered_map<std::string_view, A11yRole> kFixed = {
      {"img", R::Image},         {"image", R::Image},
      {"row", R::Row},           {"tab", R::Tab},
      {"log", R::Log},           {"link", R::Link},
      {"text", R::Label},        {"mark", R::Label},
      {"label", R::Label},       {"list", R::List},
      {"sidebar-list", R::List}, {"tree", R::Tree},
      {"grid", R::Grid},         {"cell", R::Cell},
      {"menu", R::Menu},         {"note", R::Note},
      {"main", R::Main},         {"form", R::Form},
      {"code", R::Code},         {"radio", R::RadioButton},
      {"segment", R::RadioButton}, {"table", R::Table},
      {"alert", R::Alert},       {"timer", R::Timer},
      {"meter", R::Meter},       {"switch", R::Switch},
      {"slider", R::Slider},     {"canvas", R::Canvas},
      {"option", R::ListBoxOption}, {"dialog", R::Dialog},
      {"status", R::Status},     {"region", R::Region},
      {"window", R::Window},     {"banner", R::Banner},
      {"search", R::Search},     {"figure", R::Figure},
      {"heading", R::Heading},   {"section-header", R::Heading},
      {"listbox", R::ListBox},   {"menubar", R::MenuBar},
      {"tablist", R::TabList},   {"tooltip", R::Tooltip},
      {"toolbar", R::Toolbar},   {"article", R::Article},
      {"checkbox", R::CheckBox}, {"listitem", R::ListItem},
      {"treeitem", R::TreeItem}, {"treegrid", R::TreeGrid},
      {"rowgroup", R::RowGroup}, {"gridcell", R::GridCell},
      {"menuitem", R::MenuItem}, {"tabpanel", R::TabPanel},
      {"combobox", R::ComboBox}, {"document", R::Document},
      {"segmented", R::RadioGroup}, {"radiogroup", R::RadioGroup},
      {"paragraph", R::Paragraph}, {"rowheader", R::RowHeader},
      {"columnheader", R::ColumnHeader}, {"spinbutton", R::SpinButton},
      {"navigation", R::Navigation}, {"blockquote", R::Blockquote},
      {"alertdialog", R::AlertDialog}, {"progressbar", R::ProgressIndicator},
      {"contentinfo", R::ContentInfo}, {"menuitemradio", R::MenuItemRadio},
      {"complementary", R::Complementary}, {"menuitemcheckbox", R::MenuItemCheckBox},
  };
  return kFixed;
}

}  // namespace

std::optional<A11yRole> a11y_group_role(const A11yRoleFacts& f) {
  // The order settles overlaps: a modal that can also be pressed is a dialog, and a scrolling
  // element that shows text is a scroll view.
  if (f.modal) return A11yRole::Dialog;
  if (f.pointer_interactive && f.focusable) return f.is_default ? A11yRole::DefaultButton : A11yRole::Button;
  if (f.scroll_viewport) return A11yRole::ScrollView;
  if (f.shows_text) return A11yRole::Label;
  if (f.shows_image) {
    if (f.keyed || f.labelled) return A11yRole::Image;
    return std::nullopt;
  }
  // A plain container with neither key nor label gets no node, so layout boxes do not clutter the
  // tree.
  if (f.keyed || f.labelled) return A11yRole::Group;
  return std::nullopt;
}

std::optional<A11yRole> a11y_role_for_element(std::string_view name, const A11yRoleFacts& f) {
  // Being editable outranks the name, so a field named "button" is still a text input; being
  // secure outranks "searchbox", so a secret search field is a password input.
  if (f.editable) {
    if (f.secure) return A11yRole::PasswordInput;
    if (name == "searchbox") return A11yRole::SearchInput;
    return f.multi_line ? A11yRole::MultilineTextInput : A11yRole::TextInput;
  }
  const auto& fixed = fixed_roles();
  if (auto it = fixed.find(name); it != fixed.end()) return it->second;
  if (name == "button" || name == "toggle" || name == "swatch" || name == "sidebar-toggle")
    return f.is_default ? A11yRole::DefaultButton : A11yRole::Button;
  if (name == "icon") {
    if (f.keyed || f.labelled) return A11yRole::Image;
    return std::nullopt;
  }
  if (name == "separator" || name == "sidebar-grip") {
    if (f.pointer_interactive) return A11yRole::Splitter;
    return std::nullopt;
  }
  // Only fields that are not editable get this far, since editable ones returned at the top.
  if (name == "textbox" || name == "searchbox") {
    if (f.keyed) return A11yRole::Group;
    return std::nullopt;
  }
  if (name == "none" || name == "presentation") return std::nullopt;
  if (name == "group") return a11y_group_role(f);
  // Unlike a11y_group_role, this puts pressing before modal, ignores is_default, and ends in a
  // group even for an element with no key or label.
  if (f.pointer_interactive && f.focusable) return A11yRole::Button;
  if (f.modal) return A11yRole::Dialog;
  if (f.scroll_viewport) return A11yRole::ScrollView;
  if (f.shows_text) return A11yRole::Label;
  if (f.shows_image && (f.keyed || f.labelled)) return A11yRole::Image;
  return A11yRole::Group;
}

A11yRoleFacts a11y_role_facts(const A11yView& v, uint32_t index) {
  const ElementRecord& r = v.t.elements[index];
  const ElHandlers& h = record_handlers(r);
  const ElProps& p = record_props(r);
  const TextContent* text = r.text.get();
  const bool masked = text && text->extras.get() && text->extras.get()->masked != 0;
  A11yRoleFacts f;
  f.pointer_interactive = h.on_press || h.on_double_press || h.on_hover || h.on_drag || h.drag_out_source;
  f.focusable = element_is_focusable(v.t, r);
  f.editable = r.edit_state().get() != nullptr;
  // Testing editable first guards the read, as the edit state is null for anything but a text
  // field.
  f.multi_line = f.editable && r.edit_state()->single_line == 0;
  f.secure = (text && text->secure != 0) || masked || (f.editable && r.edit_state()->secure != 0);
  f.scroll_viewport = a11y_scroll_state(v, index) != nullptr;
  // A dismiss handler alone is enough to count as modal.
  f.modal = record_focus(r).modal != 0 || (h.dismiss.has_value());
  f.is_default = record_focus(r).default_action != 0;
  f.labelled = p.label && has_non_space(*p.label);
  f.keyed = r.key().has_value();
  // Masked text counts as shown even when it is blank. A field's text does not count, because the
  // field has its own role.
  f.shows_text = !f.editable && text && (has_non_space(text->text) || masked);
  const Decoration* d = r.visual.decoration.get();
  f.shows_image = d && (d->icon || d->image || d->path);
  return f;
}

std::optional<A11yRole> a11y_node_role(const A11yView& v, uint32_t index) {
  // An index past the elements is a caller's error and ends the program instead of reading out of
  // range.
  if (index >= v.t.elements.size()) std::abort();
  const A11yRoleFacts f = a11y_role_facts(v, index);
  if (auto r = a11y_role_for_element(v.t.elements[index].role_name(), f)) return r;
  // Reached when the name gave no role: a focusable, visible element named "none" still becomes a
  // group.
  if (f.focusable && element_visible_for_focus(v.t, index)) return A11yRole::Group;
  return std::nullopt;
}

}  // namespace zarn
