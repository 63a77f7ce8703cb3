#pragma once
// Isolated layer scopes on the CPU: a begin opens a tile-sized float buffer that
// everything until the end paints into; the end composites it into the target
// below with the scope's opacity, clip and round hole.
#include <cstdint>

#include "zarn/src/render/cpu_boot/band.h"

namespace zarn::cpu_boot {

void layer_begin(RasterContext& cx, uint32_t k);
void layer_end(RasterContext& cx, uint32_t k, const PixelBounds& r);

}  // namespace zarn::cpu_boot
