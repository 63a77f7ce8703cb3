#pragma once
// Kind-1 shadows: the GPU's analytic Gaussian shadow, organised by rows so that
// the four samples of a row are worked out once and repeated rows reuse columns.
#include "zarn/src/render/cpu_boot/band.h"

namespace zarn::cpu_boot {

void paint_shadow(RasterContext& cx, const Instance& inst, const PixelBounds& r, const UnpackedClip& clip);

// The value a hole-free shadow gives the pixel centred at (px, py), worked out on its own: what
// every faster way of painting it must reproduce.
float shadow_pixel_value(const Instance& inst, float px, float py);

}  // namespace zarn::cpu_boot
