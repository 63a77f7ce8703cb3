#pragma once
// What the header's buttons, the more menu and the about dialog do. Settings flips and request
// flags are left for the controller's next turn; opening one menu closes the other.
#include "app/src/state.h"
#include "zarn/src/runtime/records/cx.h"

namespace vantorell {

// The site the about dialog links to, and the host name it shows.
inline constexpr std::string_view kProductSite = "https://vantorell.com/";
inline constexpr std::string_view kProductHost = "vantorell.com";

void profile_menu_toggled(AppState& state);
void more_menu_toggled(AppState& state);
// Closes any overlay and asks for the window to close, unless the press already asked the
// window for something else.
void window_close_pressed(AppState& state, zarn::Cx& cx);
void open_web_app_pressed(AppState& state);
void launch_at_login_toggled(AppState& state);
void open_logs_pressed(AppState& state);
void unpair_menu_pressed(AppState& state);
// Runs the update item's action; the menu stays open only for a check, which shows its progress.
void update_item_pressed(AppState& state);
void auto_update_toggled(AppState& state);
void about_menu_pressed(AppState& state);
void quit_menu_pressed(AppState& state);
void about_website_pressed(AppState& state);

}  // namespace vantorell
