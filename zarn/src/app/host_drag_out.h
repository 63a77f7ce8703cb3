#pragma once
// A drag out of the window handed to the desktop's drag and drop, and its end brought back to
// the window's runtime.
#include <optional>

#include "zarn/src/app/windowed_host.h"
#include "zarn/src/runtime/records/pointer_state.h"
#include "zarn/src/window/drag_image.h"

namespace zarn {

// False when the desktop has no drag to hand it to (Wayland, no window): the caller ends it.
bool host_platform_drag(WindowedHost& h, const DragOutRecord& record, const std::optional<DragImage>& image);

}  // namespace zarn
