/*
 * Maps element records and their roles, levels and keys to HTML tags, ids and labels, and works
 * out which elements are controls and which text may be selected. The functions keep no state. The
 * only chain among them is selectable_mask, which asks is_control about elements whose parent is
 * selectable. Views returned for tags point to constant text, while a label's view points into the
 * record.
 */
#include "zarn/src/runtime/web/a11y.h"

#include <algorithm>
#include <array>
#include <utility>

#include "zarn-base/src/unicode_text.h"

namespace zarn {

std::optional<std::string_view> landmark_tag(std::string_view role) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTags = {{
      {"main", "main"},
      {"list", "ul"},
      {"banner", "header"},
      {"region", "section"},
      {"figure", "figure"},
      {"article", "article"},
      {"listitem", "li"},
      {"navigation", "nav"},
      {"contentinfo", "footer"},
      {"complementary", "aside"},
  }};
  for (const auto& [r, tag] : kTags)
    if (r == role) return tag;
  return std::nullopt;
}

std::string_view heading_tag(std::optional<uint32_t> level) {
  static constexpr std::array<std::string_view, 6> kTags = {"h1", "h2", "h3", "h4", "h5", "h6"};
  if (!level) return "h2";
  if (*level == 0) return "h1";
  // Levels past 6 are capped before indexing: 3 gives index 2 and "h3", 9 gives index 5 and "h6".
  // Zero was handled above, as the subtraction would wrap.
  return kTags[std::min<uint32_t>(*level, 6) - 1];
}

std::optional<std::string> html_id_from_key(std::optional<std::string_view> key) {
  if (!key || key->empty()) return std::nullopt;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(key->front())) return std::nullopt;
  for (char c : *key)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '_') return std::nullopt;
  return std::string(*key);
}

std::optional<std::string_view> export_label(const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  // White space only decides whether there is a label; the text itself is returned untrimmed, and
  // the view lasts no longer than the record's semantics.
  if (!p || !p->label || trim_white_space(*p->label).empty()) return std::nullopt;
  return std::string_view(*p->label);
}

bool is_control(const ElementRecord& r) {
  static constexpr std::array<std::string_view, 16> kControlRoles = {
      "tab",    "link",      "radio",     "button",     "switch",        "option",
      "slider", "textbox",   "checkbox",  "combobox",   "menuitem",      "scrollbar",
      "searchbox", "spinbutton", "menuitemradio", "menuitemcheckbox"};
  // One sign is enough: a handler, edit state, focusability or the role.
  if (const ElHandlers* h = r.handlers.get()) {
    if (h->on_press || h->on_double_press || h->on_drag) return true;
    if (h->on_drag_start || h->on_drag_end || h->on_secondary_press || h->on_key) return true;
    if (h->dismiss || h->on_action || h->on_link || h->drag_out_source) return true;
  }
  if (r.edit_state()) return true;
  if (const FocusRecord* f = r.focus().get(); f && f->focusable) return true;
  return std::find(kControlRoles.begin(), kControlRoles.end(), r.role_name()) != kControlRoles.end();
}

std::vector<uint8_t> selectable_mask(std::span<const ElementRecord> elements) {
  std::vector<uint8_t> mask(elements.size(), 0);
  for (size_t i = 0; i < elements.size(); ++i) {
    const std::optional<uint64_t> parent = elements[i].parent;
    // One forward pass suffices because a parent's answer is ready before its children's. A
    // control therefore blocks its whole subtree, and a parent index not below i counts as not
    // selectable.
    const bool parent_selectable = !parent || (*parent < i && mask[*parent]);
    // The element model has no no-select flag of its own yet: controls alone stop selection.
    mask[i] = parent_selectable && !is_control(elements[i]) ? 1 : 0;
  }
  return mask;
}

}  // namespace zarn
