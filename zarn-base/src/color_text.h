#pragma once
// Colour text: a linear colour with straight alpha as "#rrggbbaa", and the CSS colour forms
// read back.
#include <optional>
#include <string>
#include <string_view>

#include "zarn-base/src/color.h"  // srgb_encode

namespace zarn {

// "#" and eight lower-case hex digits: red, green and blue through the sRGB transfer
// function, each channel (alpha as it is) × 255, rounded half away from zero, clamped to
// 0..255. (0.5, 0.5, 0.5, 0.5) gives "#bcbcbc80". NaN channels give 00.
std::string color_hex(float r, float g, float b, float a);
void append_color_hex(std::string& out, float r, float g, float b, float a);

// "#rrggbb", "#rrggbbaa", "rgb(r, g, b)" and "rgba(r, g, b, a)" (channels 0..255 or
// percentages, alpha 0..1 or a percentage; the space-separated "rgb(r g b / a)" too), sRGB as
// CSS means them, answered linear with straight alpha. Channels out of range are clamped, as
// CSS does; anything else is none.
std::optional<Color> css_color_read(std::string_view text);

}  // namespace zarn
