#pragma once
// Element roles: one byte per element; 0-58 name the roles below, 255 is a custom role whose
// name the element's props keep.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zarn {

enum class Role : uint8_t {
  Group = 0, Text, Button, Icon, Image, Textbox, Slider, Option, List, Listbox, Dialog,
  Listitem, Heading, Tab, Region, Alert, Mark, Switch, Link, Menuitem, Radio, Menu, Status,
  Tree, Main, Row, Treeitem, Checkbox, Toolbar, Radiogroup, Progressbar, Note, Combobox,
  Gridcell, Code, Columnheader, Separator, Tablist, Segment, Window, Navigation, Grid, None,
  Img, Tooltip, Canvas, Document, Figure, Table, Search, Searchbox, Complementary, Blockquote,
  Menuitemcheckbox, Menuitemradio, Scrollbar, Spinbutton, Tabpanel, Article,
  Custom = 255,
};

inline constexpr int kRoleCount = 59;

// The names of the codes 0-58, in code order. In line: every build names each element's role.
inline constexpr std::array<std::string_view, kRoleCount> kRoleNames = {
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

// The name of a role code 0-58; nullopt for other codes (custom roles name themselves).
inline std::optional<std::string_view> role_code_name(uint8_t code) {
  if (code >= kRoleCount) return std::nullopt;
  return kRoleNames[code];
}

// The code of a role name: exact and case-sensitive; nullopt when it is not a known role.
std::optional<uint8_t> role_code_of(std::string_view name);

}  // namespace zarn
