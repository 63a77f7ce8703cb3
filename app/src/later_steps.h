#pragma once
// The controller turn's steps that need the disk, a process or the tray: the autostart entry,
// the settings file, quitting and the tray.
#include "app/src/state.h"
#include "zarn/src/runtime/records/turn_effects.h"

namespace vantorell {

// Step 6; true when a change of launch at login was handled.
bool launch_at_login_step(AppState& state);
// Step 7.
void settings_step(AppState& state);
// What a quit does before the loop ends, once however many quits come.
void quit_services(AppState& state);
// Step 12.
void quit_step(AppState& state, zarn::TurnEffects& requests);
// Step 13.
void tray_step(const AppState& state);

}  // namespace vantorell
