#pragma once
// The room a window's title bar keeps free for the desktop's three buttons (the traffic lights):
// the buttons span 60 points from their x; a window that leaves them where the desktop puts
// them keeps 67.
#include <array>
#include <cstdint>
#include <optional>

#include "zarn/src/runtime/element_motion/commit_types.h"

namespace zarn {

// Mode 0 with the flag clear: no buttons, 0; an odd mode (the window places them): x + 46 + 14;
// else 67.
float traffic_light_inset(uint8_t mode, float position, bool flag);

// What the window declares of the buttons goes into its title-bar state: a position makes the
// mode 1, drawing over the content sets the flag. The inset follows at once; true when it
// changed. A fixed mode (2) keeps its inset.
bool titlebar_lights_declare(TitlebarChrome& t, std::optional<std::array<float, 2>> position, bool over_content);

}  // namespace zarn
