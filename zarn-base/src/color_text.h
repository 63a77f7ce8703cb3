#pragma once
// Colour text: a linear colour with straight alpha as "#rrggbbaa".
#include <string>

#include "zarn-base/src/color.h"  // srgb_encode

namespace zarn {

// "#" and eight lower-case hex digits: red, green and blue through the sRGB transfer
// function, each channel (alpha as it is) × 255, rounded half away from zero, clamped to
// 0..255. (0.5, 0.5, 0.5, 0.5) gives "#bcbcbc80". NaN channels give 00.
std::string color_hex(float r, float g, float b, float a);
void append_color_hex(std::string& out, float r, float g, float b, float a);

}  // namespace zarn
