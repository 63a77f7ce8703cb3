#pragma once
// The whole window from the state: the window column (header over the body with the connect
// card and the side column), then the one menu or dialog `overlay` selects, drawn over it.
#include "app/src/state.h"
#include "zarn/src/el/el.h"

namespace vantorell {

zarn::El app_view(const AppState& state);

}  // namespace vantorell
