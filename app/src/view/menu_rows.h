#pragma once
// The rows of the in-window menus: a plain item, a check item whose mark slot keeps the labels
// aligned when unchecked, and the separator line.
#include <string>

#include "zarn/src/el/el.h"
#include "zarn/src/el/handlers.h"

namespace vantorell {

using zarn::El;

// A focusable row 32 high with hover fill and the pointing hand, running `on_press`; its label
// text fills the row.
El menu_item(std::string key, std::string_view role, std::string label, zarn::Handler on_press);
// A `menuitemcheckbox` item carrying its checked state and, at its end, the check mark or an
// empty slot of the mark's size.
El menu_check_item(std::string key, std::string label, bool checked, zarn::Handler on_press);
// A line 1 high across the menu, 4 clear above and below.
El menu_separator();

}  // namespace vantorell
