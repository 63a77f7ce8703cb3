#pragma once
// A pop-up menu item showing a chord as its key equivalent.
#include "zarn/src/runtime/popup/popup_menu.h"
#include "zarn/src/shortcuts/keys.h"

namespace zarn {

PopupItem popup_with_shortcut(PopupItem item, Shortcut shortcut);

}  // namespace zarn
