#pragma once
// The browser extension for Chrome-family browsers: its set-up step by step, or, once ready,
// the Browser switch and the tabs lent to Agents.
#include <optional>
#include <string>

#include "app/src/state.h"
#include "zarn/src/el/el.h"

namespace vantorell {

// None unless connected with a browser record.
std::optional<zarn::El> browser_card(const AppState& state);
// The ready card's detail line from the switch, the connected browsers and the tab count.
std::string browser_ready_detail(const Browser& browser);

}  // namespace vantorell
