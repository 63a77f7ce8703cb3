#pragma once
// Where every shaded colour ends: the frame's 8-bit B, G, R, A pixels, or the
// innermost open layer buffer at half precision.
#include <cstdint>

#include "zarn/src/render/cpu_boot/raster.h"

namespace zarn::cpu_boot {

// Rounds each channel to binary16 precision: nearest-even (flag 1) or toward zero (0).
Vec4 quantize_half(const Vec4& c, uint8_t flag);
// The portable form of quantize_half; the same results on every processor.
Vec4 quantize_half_soft(const Vec4& c, uint8_t flag);
// Whether quantize_half uses the processor's half-float instructions.
bool has_hw_half();

// Rounds to the nearest integer, ties to even (valid for |v| < 2^22).
inline float round_even(float v) { return (v + 12582912.0f) - 12582912.0f; }

void blend_tile_pixel(RasterContext& cx, uint32_t x, uint32_t y, const Vec4& colour);
void fill_run(RasterContext& cx, uint32_t x0, uint32_t x1, uint32_t y, const Vec4& colour);

}  // namespace zarn::cpu_boot
