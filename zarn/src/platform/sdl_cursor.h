#pragma once
// Pointer cursors over SDL2: the named ones by their CSS names and custom ones from RGBA
// pixels. SDL shows one cursor for the window under the pointer; custom cursors can only be
// made while the event loop runs one of its callbacks. UI thread only.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "zarn-base/src/result.h"

namespace zarn {

// A platform cursor, shared by the cache and the windows that show it.
using PlatformCursor = std::shared_ptr<void>;

// Shows the named cursor ("default", "pointer", "text", …); names SDL has no cursor for show
// the nearest one it has.
void sdl_cursor_show_named(uint32_t window, std::string_view css_name);

// A cursor from straight-alpha RGBA rows; SDL's refusal is the error.
Result<PlatformCursor> sdl_cursor_make(std::span<const uint8_t> rgba, uint16_t width, uint16_t height,
                                       uint16_t hot_x, uint16_t hot_y);
void sdl_cursor_show(uint32_t window, const PlatformCursor& cursor);

// The window still exists.
bool sdl_window_alive(uint32_t window);

}  // namespace zarn
