#pragma once
// Element roles: one byte per element; 0-58 name the roles below, 255 is a custom role whose
// name the element's props keep.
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

// The name of a role code 0-58; nullopt for other codes (custom roles name themselves).
std::optional<std::string_view> role_code_name(uint8_t code);

// The code of a role name: exact and case-sensitive; nullopt when it is not a known role.
std::optional<uint8_t> role_code_of(std::string_view name);

}  // namespace zarn
