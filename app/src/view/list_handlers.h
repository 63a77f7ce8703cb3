#pragma once
// What the tabs panel's controls and the provider rows do: switch tabs (refreshing the lists),
// open a session's page, run the coding agents' set-up, and switch, remove or reset providers.
// No I/O: requests go onto the state's queues for the controller's next turn.
#include <string>

#include "app/src/state.h"

namespace vantorell {

void tab_selected(AppState& state, uint8_t tab);
// The session's page of the web app: the machine's origin when it is a plain https origin, else
// the service's own; the id is one encoded path segment.
void session_opened(AppState& state, const std::string& session_id);
void setup_agents_pressed(AppState& state);
void add_provider_pressed(AppState& state);
void provider_switch_toggled(AppState& state, const std::string& provider_id);
// Opens the provider editor filled from the provider.
void edit_provider_pressed(AppState& state, const std::string& provider_id);
// Asks to confirm the removal (or reset) of a provider still in the list.
void remove_provider_pressed(AppState& state, const std::string& provider_id);
void remove_provider_confirmed(AppState& state);
void remove_provider_cancelled(AppState& state);

// Whether the provider is its agent's own one, which is reset rather than removed.
bool is_builtin_provider(const Provider& p);

}  // namespace vantorell
