#pragma once
// Colour text: a linear colour with straight alpha as "#rrggbbaa".
#include <string>

namespace zarn {

// The sRGB transfer function in single precision: 12.92 × c up to 0.0031308, else
// 1.055 × c^(1/2.4) − 0.055.
float srgb_encode(float c);

// "#" and eight lower-case hex digits: red, green and blue through the sRGB transfer
// function, each channel (alpha as it is) × 255, rounded half away from zero, clamped to
// 0..255. (0.5, 0.5, 0.5, 0.5) gives "#bcbcbc80". NaN channels give 00.
std::string color_hex(float r, float g, float b, float a);
void append_color_hex(std::string& out, float r, float g, float b, float a);

}  // namespace zarn
