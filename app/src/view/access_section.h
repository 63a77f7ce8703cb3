#pragma once
// The foot of the connect card: the cards of what this computer lends to Agents, the access
// row that opens the service's Machines page, and the daemon's version.
#include "app/src/state.h"
#include "zarn/src/el/el.h"

namespace vantorell {

zarn::El access_section(const AppState& state);

}  // namespace vantorell
