#pragma once
// Placing a picture of a given pixel size into a destination box by fit mode and alignment,
// and which part of the picture is shown.
#include <cstdint>

#include "zarn/src/image/fit.h"
#include "zarn/src/instance/instance.h"

namespace zarn {

// The fit's alignment and unscaled bit as one word: bit 0 unscaled, bits 8–15 the horizontal
// alignment, bits 16–23 the vertical one.
uint32_t pack_image_fit(const ImageFit& fit);

struct FittedImage {
  Vec4 rect;    // x, y, width, height to draw
  Vec4 source;  // the shown part: x0, y0, x1, y1 in fractions of the picture's size
};

// `dest` is x, y, width, height; `snap` (0 to 1) pulls a contained or unscaled picture onto
// whole pixels when the destination's size is whole, 1 at rest scale.
FittedImage image_fit_rect(FitMode mode, uint32_t fit_bits, const Vec4& dest, uint32_t image_width,
                           uint32_t image_height, float snap);

}  // namespace zarn
