#pragma once
// Kind-1 shadows: the GPU's analytic Gaussian shadow, organised by rows so that
// the four samples of a row are worked out once and repeated rows reuse columns.
#include "zarn/src/render/cpu_boot/band.h"

namespace zarn::cpu_boot {

void paint_shadow(RasterContext& cx, const Instance& inst, const PixelBounds& r, const UnpackedClip& clip);

}  // namespace zarn::cpu_boot
