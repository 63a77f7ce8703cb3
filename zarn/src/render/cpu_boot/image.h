#pragma once
// Kind-7 pictures: each pixel centre samples the picture bilinearly, clamped to its own
// texels, decoded from sRGB and encoded back as the renderer does for a target without sRGB
// conversion, at the record's opacity inside its rounded rectangle and clip.
#include "zarn/src/render/cpu_boot/band.h"

namespace zarn::cpu_boot {

// The premultiplied, sRGB-encoded colour of one texel of R, G, B, A bytes.
Vec4 image_texel_colour(const uint8_t* rgba, bool premultiplied);

void paint_image(RasterContext& cx, const Instance& inst, const PixelBounds& r, const UnpackedClip& clip);

}  // namespace zarn::cpu_boot
