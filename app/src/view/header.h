#pragma once
// The strip across the top of the window: the current profile, More and Close. It appends the
// menu it opens (profiles or more) to the caller's overlays.
#include <vector>

#include "app/src/state.h"
#include "zarn/src/el/el.h"

namespace vantorell {

zarn::El header_view(const AppState& state, std::vector<zarn::El>& overlays);

}  // namespace vantorell
