#pragma once
// Makes an element a place to drop files dragged in from other programs.
#include "zarn/src/el/el.h"
#include "zarn/src/el/handlers.h"

namespace zarn {

// Replaces an earlier drop target of the element.
El el_drop_target(El e, DropTargetSpec spec);

}  // namespace zarn
