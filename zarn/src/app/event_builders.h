#pragma once
// Handlers an application attaches with typed callbacks, so that a view reads what happened
// without unpacking the interaction itself.
#include <functional>

#include "zarn/src/el/el.h"
#include "zarn/src/el/scroll_observer.h"
#include "zarn/src/runtime/records/cx.h"

namespace zarn {

// Runs when the element's hover look comes on or goes off (after its hover delays, if any).
El el_on_hover_change(El e, std::function<void(Cx&, bool hovered)> fn);

// Runs during the frame in which the scroll viewport's offset or extents changed, once per
// frame, with where it now stands. The element is the viewport (`el_scroll`).
El el_on_scroll(El e, ScrollObserverFn fn);

}  // namespace zarn
