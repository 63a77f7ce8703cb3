#pragma once
// Span shading of the box-like and vector kinds (0, 3, 4, 5, 6, 10, 11): interior
// runs of one colour, every other pixel shaded at its centre, clipped and blended.
#include <cstdint>

#include "zarn/src/render/cpu_boot/band.h"

namespace zarn::cpu_boot {

void shade_instance_rows(RasterContext& cx, const Instance& inst, uint32_t kind, const PixelBounds& bounds,
                         const UnpackedClip& clip, const ShapeInterior& shape);

// The instance's premultiplied colour at the centre of pixel (x, y), before the clip.
Vec4 shade_colour(const Instance& inst, uint32_t kind, uint32_t x, uint32_t y);

void cpu_shade_pixel(RasterContext& cx, const Instance& inst, uint32_t kind, const UnpackedClip& clip, uint32_t x,
                     uint32_t y, float clip_lo, float clip_hi);

}  // namespace zarn::cpu_boot
