#pragma once
// While a pop-up menu shows, the window's pointer and keys reach it before anything else: the
// pointer highlights the row under it and a click picks it; a press outside the menu, or
// Escape, cancels it; the arrow keys move the highlight and Enter or Space picks. UI thread only.
#include "zarn/src/el/visual.h"
#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/popup/popup_view.h"

namespace zarn {

bool popup_menu_showing(const PopupView& pv);

// The pointer moved (window logical pixels); answers whether the highlight changed.
bool popup_pointer_moved(const PopupView& pv, Point p);
// A button went down or up; answers whether the menu took it (it takes every button while it
// shows).
bool popup_button(const PopupView& pv, bool pressed);
// A key went down; answers whether the menu took it (every key while it shows).
bool popup_key(const PopupView& pv, const KeyEvent& event);

}  // namespace zarn
