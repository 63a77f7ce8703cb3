/*
 * Builds the 44-high strip at the top of the window and, when the state names one of its two menus
 * as open, appends that menu to the caller's overlays instead of to the strip. The elements are
 * built from AppState; a press runs a handler that changes the state, and the change shows once
 * the view is built again. A menu finds its button by key, so "profile" and "menu-button" must
 * match the anchor keys passed to menu_panel.
 */
#include "app/src/view/header.h"

#include <string>
#include <utility>

#include "app/src/view/el_style.h"
#include "app/src/view/handlers.h"
#include "app/src/view/icons.h"
#include "app/src/view/menu_handlers.h"
#include "app/src/view/menu_rows.h"
#include "app/src/view/more_menu.h"
#include "app/src/view/palette.h"
#include "app/src/view/pieces.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"

namespace vantorell {

using namespace ui;

namespace {

// Header buttons give a little under the pointer while pressed.
constexpr float kPressScale = 0.95f;

El icon(const zarn::IconDesc& desc, float px, size_t colour) {
  return zarn::el_text_color(zarn::icon_el(&desc, px), pal(colour));
}

// With no profiles a fixed name stands in, and with one the row is a plain label. Only from two
// profiles up does it gain the button role, focus, press handler and chevron, the same threshold
// header_view uses for the menu.
El profile_button(const AppState& state) {
  const std::string name = state.profiles.empty() ? std::string("Vantorell") : state.profiles.front();
  const bool switchable = state.profiles.size() >= 2;
  El e = key(row(), "profile");
  e = items_center(gap(pad_x(height(std::move(e), 30), 10), 6));
  e = zarn::el_corner_radius(std::move(e), 8);
  e = zarn::el_label(std::move(e), "Profile: " + name);
  e = zarn::el_children(std::move(e), {icon(kLucide_circle_user, 15, 7), truncated(text(name, 13, 500, 20, pal(6)))});
  if (!switchable) return e;
  e = zarn::el_role(std::move(e), "button");
  e = zarn::el_focusable(std::move(e), true);
  e = pointing(zarn::el_hover_fill(std::move(e), pal(4)));
  e = zarn::el_press_scale(std::move(e), kPressScale);
  e = zarn::el_on_press(std::move(e), app_handler(profile_menu_toggled));
  return zarn::el_child(std::move(e), icon(kLucide_chevron_down, 14, 8));
}

// The header shows the first profile, so row 0 has the check mark and the initial focus. Keys come
// from the index, so two profiles with the same name still get different keys.
El profiles_menu(const AppState& state) {
  El menu = menu_panel("profiles-menu", "profile", 1, 1);
  for (size_t i = 0; i < state.profiles.size(); ++i)
    menu = zarn::el_child(std::move(menu), zarn::el_initial_focus(menu_check_item("profile-" + std::to_string(i),
                                                                                  state.profiles[i], i == 0,
                                                                                  app_handler(overlay_closed)),
                                                                  i == 0));
  return el_add_menu_shadows(std::move(menu));
}

// The button shows only an icon, so `label` is its name for assistive technology; `tooltip` may
// say more, as in "Close (Esc)".
El header_button(std::string k, std::string_view label, std::string_view tooltip, const zarn::IconDesc& desc,
                 zarn::Handler on_press) {
  El e = key(row(), std::move(k));
  e = zarn::el_role(std::move(e), "button");
  e = zarn::el_label_str(std::move(e), label);
  e = zarn::el_tooltip(std::move(e), tooltip);
  e = zarn::el_focusable(std::move(e), true);
  e = center(size(std::move(e), 30, 30));
  e = zarn::el_corner_radius(std::move(e), 8);
  e = pointing(zarn::el_hover_fill(std::move(e), pal(4)));
  e = zarn::el_press_scale(std::move(e), kPressScale);
  e = zarn::el_on_press(std::move(e), std::move(on_press));
  return zarn::el_child(std::move(e), icon(desc, 16, 7));
}

}  // namespace

El header_view(const AppState& state, std::vector<El>& overlays) {
  El slot = center(height_pct(width(row(), 300), 1));
  slot = zarn::el_child(std::move(slot), profile_button(state));

  // The count is tested again because the list may have shrunk while ProfileMenu was the open
  // overlay; with fewer than two profiles nothing is appended for it.
  if (state.overlay == static_cast<uint8_t>(Overlay::ProfileMenu) && state.profiles.size() >= 2)
    overlays.push_back(profiles_menu(state));
  else if (state.overlay == static_cast<uint8_t>(Overlay::MoreMenu))
    overlays.push_back(more_menu_view(state));

  El header = key(row(), "header");
  header = items_center(gap(pad(height(width_pct(std::move(header), 1), 44), 0, 12, 0, 0), 2));
  // The strip moves the window like a title bar wherever no control takes the press.
  header.props.mut().title_bar = 1;
  // The empty flexing element takes the spare width, which keeps More and Close at the far end.
  return zarn::el_children(
      std::move(header),
      {std::move(slot), flex(El{}, 1),
       header_button("menu-button", "More", "More", kLucide_ellipsis_vertical, app_handler(more_menu_toggled)),
       header_button("close-button", "Close", "Close (Esc)", kLucide_x, app_handler(window_close_pressed))});
}

}  // namespace vantorell
