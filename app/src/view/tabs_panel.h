#pragma once
// The side column's panel: the "Sessions" and "Coding agents" tabs, the search row shared by
// both with its count, and the scrolling list of the shown tab.
#include <string>

#include "app/src/state.h"
#include "zarn/src/el/el.h"

namespace vantorell {

zarn::El tabs_panel(const AppState& state);
// The block both tabs show when their list has nothing to show.
zarn::El empty_state(std::string title, std::string body);

}  // namespace vantorell
