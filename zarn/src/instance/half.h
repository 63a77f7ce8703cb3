#pragma once
// IEEE 754 half precision as the fade words store it.
#include <cstdint>

namespace zarn {

// Clamps to ±65504 and rounds to nearest, ties to even. NaN stays NaN, quiet, with its sign and
// top mantissa bits. Uses the processor's F16C conversion where there is one.
uint16_t f32_to_f16(float v);
// The same conversion in plain code: the same half for every input.
uint16_t f32_to_f16_portable(float v);
// Whether the processor converts halves itself (looked up once).
bool f16c_available();
float f16_to_f32(uint16_t h);

}  // namespace zarn
