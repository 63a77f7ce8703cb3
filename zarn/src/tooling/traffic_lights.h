#pragma once
// --chrome: where macOS puts a window's three title-bar buttons, drawn into captured frames so
// that content under the title bar can be checked for collisions. Three anti-aliased circles
// (red, yellow, green) and a one-pixel outline 4 points around them; alpha bytes never change.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "zarn-motion/src/geometry.h"

namespace zarn {

inline constexpr motion::Vec2 kDefaultTrafficLights{7, 6};

// The three 14-point button squares from the traffic-light origin (the window's position, else
// 7, 6), 23 points apart.
std::array<motion::Rect, 3> traffic_light_buttons(std::optional<motion::Vec2> position);

// The buttons and the outline into RGBA pixels of the frame, in device pixels at scale s;
// whatever falls outside the frame is skipped.
void draw_traffic_lights(std::span<uint8_t> pixels, uint32_t width, uint32_t height, float scale,
                         const std::array<motion::Rect, 3>& buttons);

}  // namespace zarn
