#pragma once
// SDL's drop events in the loop's terms: a begin, each file (SDL's copy of the path is freed
// here), a complete. Texts dropped from other programs are not files and are ignored.
#include <cstdint>
#include <optional>
#include <utility>

#include "zarn/src/platform/window_event.h"

union SDL_Event;

namespace zarn {

// None for an event that is no file drop; takes ownership of a dropped file's path.
std::optional<std::pair<uint32_t, WindowEvent>> sdl_drop_event(const SDL_Event& e);

}  // namespace zarn
