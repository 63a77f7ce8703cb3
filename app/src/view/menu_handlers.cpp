/*
 * Answers the presses of the header, the More menu and the about dialog by changing AppState.
 * Menus and dialogs share the single overlay field, so opening one replaces whatever was open.
 * Logs, quitting and links are left as flags or queued addresses, while closing the window goes
 * through the effects of the press itself.
 */
#include "app/src/view/menu_handlers.h"

#include <string>
#include <variant>

#include "app/src/texts.h"

namespace vantorell {
namespace {

void set_overlay(AppState& state, Overlay o) { state.overlay = static_cast<uint8_t>(o); }

// A second press on the same button closes its menu; pressing More while ProfileMenu is open goes
// straight to MoreMenu.
void toggle(AppState& state, Overlay o) {
  set_overlay(state, state.overlay == static_cast<uint8_t>(o) ? Overlay::None : o);
}

}  // namespace

void profile_menu_toggled(AppState& state) { toggle(state, Overlay::ProfileMenu); }

void more_menu_toggled(AppState& state) { toggle(state, Overlay::MoreMenu); }

void window_close_pressed(AppState& state, zarn::Cx& cx) {
  set_overlay(state, Overlay::None);
  uint8_t& request = cx.effects.window_request;
  if (request == zarn::kWindowRequestNone || request == zarn::kWindowRequestClose) request = zarn::kWindowRequestClose;
}

void open_web_app_pressed(AppState& state) {
  set_overlay(state, Overlay::None);
  open_machines_page(state);
}

// The overlay is left alone, so the menu stays open and its check item can show the new value.
void launch_at_login_toggled(AppState& state) {
  state.launch_at_login = !state.launch_at_login;
  state.launch_at_login_dirty = true;
}

void open_logs_pressed(AppState& state) {
  set_overlay(state, Overlay::None);
  state.open_log_requested = true;
}

void unpair_menu_pressed(AppState& state) { set_overlay(state, Overlay::ConfirmUnpair); }

void update_item_pressed(AppState& state) {
  // Read before the action runs, because running it may change the state the entry is built from,
  // and a check must still be recognised afterwards.
  const auto entry = update_menu_entry(state);
  const bool checking = entry && entry->action && std::holds_alternative<UpdateAction::CheckNow>(entry->action->v);
  run_update_menu_action(state);
  if (!checking) set_overlay(state, Overlay::None);
}

void auto_update_toggled(AppState& state) {
  state.auto_update = !state.auto_update;
  state.settings_dirty = true;
}

void about_menu_pressed(AppState& state) { set_overlay(state, Overlay::About); }

void quit_menu_pressed(AppState& state) {
  set_overlay(state, Overlay::None);
  state.quit_requested = true;
}

void about_website_pressed(AppState& state) { state.urls_to_open.emplace_back(kProductSite); }

}  // namespace vantorell
