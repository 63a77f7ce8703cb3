/*
 * Builds the More menu from the state: a fixed set of commands, plus rows for unpairing, the
 * update and automatic updating that appear only when the state calls for them. The rows are
 * gathered in display order and then placed in a panel anchored to "menu-button", the key of the
 * header's button.
 */
#include "app/src/view/more_menu.h"

#include <utility>
#include <vector>

#include "app/src/texts.h"
#include "app/src/view/el_style.h"
#include "app/src/view/handlers.h"
#include "app/src/view/menu_handlers.h"
#include "app/src/view/menu_rows.h"
#include "app/src/view/palette.h"
#include "app/src/view/pieces.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"

namespace vantorell {

using namespace ui;

namespace {

// Without an action the item only reports progress: muted, not focusable, pressing does nothing.
El update_item(const UpdateMenuEntry& entry) {
  const bool acts = entry.action.has_value();
  El e = key(row(), "menu-update");
  e = zarn::el_role(std::move(e), "menuitem");
  // A label "Update" with the detail "Ready" is announced as "Update. Ready"; without a detail the
  // label stands alone.
  e = zarn::el_label(std::move(e), entry.detail ? entry.label + ". " + *entry.detail : entry.label);
  e = zarn::el_focusable(std::move(e), acts);
  // A minimum height, not the fixed one of menu_item, because both texts may wrap. A one-line
  // label gives 6 + 20 + 6 = 32; a one-line detail makes it 6 + 20 + 2 + 16 + 6 = 50.
  e = items_center(pad(min_height(width_pct(std::move(e), 1), 32), 8, 8, 6, 6));
  e = zarn::el_corner_radius(std::move(e), 6);
  if (acts) {
    e = zarn::el_hover_fill(std::move(e), pal(4));
    e = zarn::el_cursor(std::move(e), zarn::Cursor{zarn::CursorKind::Pointer});
    e = zarn::el_on_press(std::move(e), app_handler(update_item_pressed));
  }
  // The minimum width of 0 lets the column become narrower than its unwrapped text, so long text
  // wraps inside the row.
  El texts = gap(min_width(flex(column(), 1), 0), 2);
  texts = zarn::el_child(std::move(texts), zarn::el_wrap(text(entry.label, 13, 400, 20, pal(acts ? 6 : 8)), true));
  if (entry.detail)
    texts = zarn::el_child(std::move(texts),
                           key(zarn::el_wrap(text(*entry.detail, 12, 400, 16, pal(8)), true), "menu-update-detail"));
  return zarn::el_child(std::move(e), std::move(texts));
}

// Needs both a connected status and a machine in it; otherwise the unpair row is left out.
bool has_machine(const AppState& state) {
  const Status* status = connected_status(state.phase);
  return status && status->machine;
}

}  // namespace

El more_menu_view(const AppState& state) {
  std::vector<El> items;
  // The menu opens with focus on its first item.
  items.push_back(zarn::el_initial_focus(
      menu_item("menu-open", "menuitem", "Open Vantorell", app_handler(open_web_app_pressed)), true));
  items.push_back(menu_separator());
  items.push_back(
      menu_check_item("menu-login", "Launch at login", state.launch_at_login, app_handler(launch_at_login_toggled)));
  items.push_back(menu_item("menu-logs", "menuitem", "Open logs", app_handler(open_logs_pressed)));
  if (has_machine(state))
    items.push_back(menu_item("menu-unpair", "menuitem", "Unpair this computer…", app_handler(unpair_menu_pressed)));
  items.push_back(menu_separator());
  if (auto entry = update_menu_entry(state)) items.push_back(update_item(*entry));
  if (state.updates_enabled)
    items.push_back(menu_check_item("menu-auto-update", "Update automatically", state.auto_update,
                                    app_handler(auto_update_toggled)));
  items.push_back(menu_item("menu-about", "menuitem", "About Vantorell Zadevid", app_handler(about_menu_pressed)));
  items.push_back(menu_item("menu-quit", "menuitem", "Quit Vantorell Zadevid", app_handler(quit_menu_pressed)));
  // Side 1 and alignment 2 put the menu below the button with their end edges in line, so it
  // extends back over the window and not past its edge.
  El menu = zarn::el_children(menu_panel("more-menu", "menu-button", 1, 2), std::move(items));
  return el_add_menu_shadows(std::move(menu));
}

}  // namespace vantorell
