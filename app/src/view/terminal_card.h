#pragma once
// Whether this computer lends terminals to Agents, and the terminals open now.
#include <optional>
#include <string>

#include "app/src/state.h"
#include "zarn/src/el/el.h"

namespace vantorell {

// None unless connected with a terminal record.
std::optional<zarn::El> terminal_card(const AppState& state);
// The header's detail: "Off", the error, "Starting…", "On, none open" or "On · N open".
std::string terminal_detail(const Terminal& terminal);
// "Connecting" while the path is unknown, "Relayed" for exactly "relayed", else "Direct".
const char* terminal_connection_label(const TerminalConnection& connection);

}  // namespace vantorell
