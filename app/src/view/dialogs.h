#pragma once
// The overlays the root view opens itself: the unpair confirmation, the about dialog, the
// provider removal confirmation and the browser picker.
#include <optional>

#include "app/src/state.h"
#include "zarn/src/el/el.h"

namespace vantorell {

zarn::El unpair_dialog(const AppState& state);
zarn::El about_dialog(const AppState& state);
// The confirmation of removing (or resetting) the provider awaiting it; none when that
// provider is no longer listed.
std::optional<zarn::El> remove_provider_dialog(const AppState& state);
// The installed browsers, the one a set-up would use checked; no rows while none is known.
zarn::El browser_picker_menu(const AppState& state);

}  // namespace vantorell
