#pragma once
// What the window's controls do. Each handler changes the state and queues work for the
// controller's next turn; none does I/O. Connection operations start only while nothing else
// is pending, switch requests only while their busy flag is clear, and at most one menu or
// dialog is open.
#include <optional>
#include <string>

#include "app/src/state.h"
#include "zarn/src/app/state_handler.h"

namespace vantorell {

// "Zadevid this computer": pair.start, unless an operation is pending.
void connect_computer_pressed(AppState& state);
// The connection switch: connect or disconnect by the daemon's state.
void connection_switch_toggled(AppState& state);
// The approval page while pairing, else this machine's page of the service.
void web_page_pressed(AppState& state);
// "Unpair" in the confirmation: queued whatever else is pending.
void unpair_confirmed(AppState& state);
// Closes whatever menu or dialog is open.
void overlay_closed(AppState& state);

void terminal_switch_toggled(AppState& state);
void terminal_end_pressed(AppState& state, const std::string& terminal_session_id);
void browser_switch_toggled(AppState& state);
// The browser card's set-up or update step.
void browser_step_pressed(AppState& state);
void browser_picker_toggled(AppState& state);
void browser_picked(AppState& state, const std::string& name);
void browser_tab_close_pressed(AppState& state, const std::string& tab);

// The installed browser a set-up applies to: the one picked when it is still installed, else
// the first with the extension, else the first; none when nothing is installed.
const InstalledBrowser* browser_to_set_up(const Browser& browser, const std::optional<std::string>& choice);

// A press handler calling `body` with the state.
template <class F>
zarn::Handler app_handler(F body) {
  return zarn::state_handler<AppState>(std::move(body));
}

}  // namespace vantorell
