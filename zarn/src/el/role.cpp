#include "zarn/src/el/role.h"

#include <array>

namespace zarn {

namespace {
constexpr std::array<std::string_view, kRoleCount> kNames = {
    "group",       "text",        "button",       "icon",        "image",
    "textbox",     "slider",      "option",       "list",        "listbox",
    "dialog",      "listitem",    "heading",      "tab",         "region",
    "alert",       "mark",        "switch",       "link",        "menuitem",
    "radio",       "menu",        "status",       "tree",        "main",
    "row",         "treeitem",    "checkbox",     "toolbar",     "radiogroup",
    "progressbar", "note",        "combobox",     "gridcell",    "code",
    "columnheader", "separator",  "tablist",      "segment",     "window",
    "navigation",  "grid",        "none",         "img",         "tooltip",
    "canvas",      "document",    "figure",       "table",       "search",
    "searchbox",   "complementary", "blockquote", "menuitemcheckbox", "menuitemradio",
    "scrollbar",   "spinbutton",  "tabpanel",     "article",
};
}  // namespace

std::optional<std::string_view> role_code_name(uint8_t code) {
  if (code >= kRoleCount) return std::nullopt;
  return kNames[code];
}

std::optional<uint8_t> role_code_of(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    // Length first: most names are rejected without touching their bytes.
    if (kNames[i].size() == name.size() && kNames[i] == name) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

}  // namespace zarn
