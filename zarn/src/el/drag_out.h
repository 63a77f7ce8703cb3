#pragma once
// Makes an element something the user can drag out of the window into another program.
#include "zarn/src/el/el.h"
#include "zarn/src/el/handlers.h"

namespace zarn {

// `source` answers what the drag carries when it starts (none: no drag); `on_start` hears that
// the desktop's drag began, `on_end` how it ended (`interaction::DragEnd`, with how the other
// program took it). Replaces an earlier source of the element.
El el_drag_out(El e, DragOutSourceFn source, Handler on_start = {}, Handler on_end = {});

}  // namespace zarn
