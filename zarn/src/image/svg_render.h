#pragma once
// SVG drawings rendered on the CPU (librsvg over cairo) into straight-alpha pictures.
#include <cstdint>
#include <string_view>

#include "zarn-base/src/result.h"
#include "zarn/src/image/rgba_image.h"

namespace zarn {

// Renders the drawing into a transparent width × height canvas, scaled by width divided by
// the drawing's own width. Each pixel's colour is turned back from premultiplied to straight
// alpha (channel × 255 / alpha + 0.5, clamped); fully transparent pixels come out as zeros.
// Fails with the renderer's words when the drawing does not parse or render, and when the
// canvas cannot be had (a side of 0, or too large).
Result<RgbaImage> render_svg(std::string_view svg, uint32_t width, uint32_t height);

}  // namespace zarn
