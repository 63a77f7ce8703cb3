#pragma once
// The drop-down of the header's More button: the application-wide commands.
#include "app/src/state.h"
#include "zarn/src/el/el.h"

namespace vantorell {

zarn::El more_menu_view(const AppState& state);

}  // namespace vantorell
