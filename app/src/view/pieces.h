#pragma once
// Containers every view shares: a button's frame, a pop-up menu, a modal dialog with its
// dimmed backdrop, and drop shadows. They read no state; callers add colours, handlers and
// children.
#include <cstdint>
#include <string_view>

#include "zarn/src/el/el.h"
#include "zarn/src/el/visual.h"

namespace vantorell {

using zarn::El;

// The pair every menu and dialog carries: a one-pixel light ring, then a soft drop shadow.
inline constexpr zarn::Shadow kMenuRing{0, 0, 0, 1, {1, 1, 0.99999994f, 0.14f}, 0};
inline constexpr zarn::Shadow kMenuDrop{0, 12, 35, 0, {0, 0, 0, 0.38f}, 0};

El el_add_shadow(El e, const zarn::Shadow& shadow);
El el_add_menu_shadows(El e);

// A focusable button row 34 high with the pointing hand; no colours, children or handler.
El button_frame(std::string_view key, std::string_view label);
// A menu column 236 wide, anchored against `anchor_key`, closed by a press outside it. Side:
// 0 above, 1 below, 2 left, 3 right; alignment: 0 start, 1 centre, 2 end.
El menu_panel(std::string_view key, std::string_view anchor_key, uint8_t side, uint8_t alignment);
// The dialog card centred on a backdrop that dims the whole window; the backdrop takes every
// press, so only the buttons and Escape close it.
El dialog_frame(std::string_view key, std::string_view title, El body, El buttons);

}  // namespace vantorell
