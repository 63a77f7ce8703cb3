/*
 * Builds the rows that fill the menus. A check item is a plain item with a checked state and a
 * 14-wide mark added after its label, so a change to menu_item's height, focus or hover reaches
 * both kinds.
 */
#include "app/src/view/menu_rows.h"

#include <utility>

#include "app/src/view/el_style.h"
#include "app/src/view/icons.h"
#include "app/src/view/palette.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"

namespace vantorell {

using namespace ui;

El menu_item(std::string k, std::string_view role, std::string label, zarn::Handler on_press) {
  El e = key(row(), std::move(k));
  e = zarn::el_role(std::move(e), role);
  // Passed without a move because the visible text below still needs the string; moving it here
  // could leave the row blank.
  e = zarn::el_label(std::move(e), label);
  e = zarn::el_focusable(std::move(e), true);
  e = items_center(gap(pad_x(height(width_pct(std::move(e), 1), 32), 8), 8));
  e = zarn::el_corner_radius(std::move(e), 6);
  e = zarn::el_hover_fill(std::move(e), pal(4));
  e = zarn::el_cursor(std::move(e), zarn::Cursor{zarn::CursorKind::Pointer});
  e = zarn::el_on_press(std::move(e), std::move(on_press));
  return zarn::el_child(std::move(e), flex(text(std::move(label), 13, 400, 20, pal(6)), 1));
}

El menu_check_item(std::string k, std::string label, bool checked, zarn::Handler on_press) {
  El e = menu_item(std::move(k), "menuitemcheckbox", std::move(label), std::move(on_press));
  e = zarn::el_checked(std::move(e), checked ? 1 : 0);
  El mark = checked ? zarn::el_text_color(zarn::icon_el(&kLucide_check, 14), pal(12)) : size(El{}, 14, 14);
  return zarn::el_child(std::move(e), std::move(mark));
}

El menu_separator() {
  // Takes 9 of the menu's height, 4 + 1 + 4, besides the gap the panel puts between its children.
  return margin_y(zarn::el_fill(height(width_pct(El{}, 1), 1), pal(9)), 4);
}

}  // namespace vantorell
