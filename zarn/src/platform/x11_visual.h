#pragma once
// The X server's visual with an alpha channel (32 bits deep, true colour), which a window that
// asks to be transparent is made with; a compositor then blends it with what lies below.
#include <cstdint>
#include <optional>

namespace zarn {

// Asked on a connection of its own to the default display; none without one or without such
// a visual.
std::optional<uint32_t> x11_argb_visual();

}  // namespace zarn
