#pragma once
// The desktop's title-bar buttons a window declares, as its runtime keeps them: the room they
// take reaches the views as the leading title-bar inset (`ViewCx::chrome[0]`), so that a title
// bar drawn under them starts after them.
#include <array>
#include <optional>

#include "zarn/src/runtime/forward.h"

namespace zarn {

// The window's buttons: where they sit (points from the window's corner; none: the desktop's
// place) and whether the window draws its content under them. An undecorated window has no
// buttons and keeps no room for them. A changed inset builds anew.
void runtime_traffic_lights_set(Runtime& rt, std::optional<std::array<float, 2>> position, bool over_content,
                                bool undecorated);

// After a commit: the inset its chrome step left.
void runtime_titlebar_inset_follow(Runtime& rt);

}  // namespace zarn
