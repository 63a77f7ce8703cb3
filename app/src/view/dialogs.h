#pragma once
// The overlays the root view opens itself: the unpair confirmation, the about dialog and the
// browser picker.
#include "app/src/state.h"
#include "zarn/src/el/el.h"

namespace vantorell {

zarn::El unpair_dialog(const AppState& state);
zarn::El about_dialog(const AppState& state);
// The installed browsers, the one a set-up would use checked; no rows while none is known.
zarn::El browser_picker_menu(const AppState& state);

}  // namespace vantorell
