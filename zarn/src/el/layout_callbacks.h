#pragma once
// Builders of the callbacks that tell an element about its own geometry and scroll state after a
// frame: each is delivered in the next turn, once per change.
#include <optional>
#include <string>

#include "zarn/src/el/el.h"
#include "zarn/src/el/handlers.h"

namespace zarn {

// The laid-out rectangle in window coordinates changed (`LayoutTx`).
El el_on_layout_tx(El e, Handler handler);
// The rectangle on the screen changed: the laid-out rectangle, its containers' scroll offsets
// taken off, at the window's corner and in device pixels (`LayoutSnapshot`).
El el_on_window_layout_tx(El e, Handler handler);
// The rectangle as drawn in the last frame, animated transforms included, changed (`DrawnLayoutTx`).
El el_on_drawn_layout_tx(El e, Handler handler);
// The element became visible or hidden (`Visible`).
El el_on_visible(El e, Handler handler);
// On a scroll viewport: it reached or left its end (`ElementFlag`).
El el_on_at_end(El e, Handler handler);
// On a scroll viewport: the distance left to its end rose above or fell to `threshold` logical
// pixels, or the height of the element keyed `key` inside it when that is larger
// (`ElementFlagAlt`, flag true while far).
El el_on_near_end(El e, Handler handler, float threshold, std::optional<std::string> key = std::nullopt);
// On a virtual list: its window of visible rows changed (`VirtualRange`).
El el_on_virtual_window(El e, Handler handler);

}  // namespace zarn
