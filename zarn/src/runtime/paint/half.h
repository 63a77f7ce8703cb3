#pragma once
// IEEE 754 half precision as the fade words store it.
#include <cstdint>

namespace zarn {

// Clamps to ±65504 and rounds to nearest, ties to even. NaN stays NaN.
uint16_t f32_to_f16(float v);
float f16_to_f32(uint16_t h);

}  // namespace zarn
