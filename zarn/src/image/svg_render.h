#pragma once
// SVG drawings rendered on the CPU (librsvg over cairo) into straight-alpha pictures.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "zarn-base/src/result.h"
#include "zarn/src/image/rgba_image.h"

namespace zarn {

// Renders the drawing into a transparent width × height canvas, scaled by width divided by
// the drawing's own width. Each pixel's colour is turned back from premultiplied to straight
// alpha (channel × 255 / alpha + 0.5, clamped); fully transparent pixels come out as zeros.
// Fails with the renderer's words when the drawing does not parse or render, and when the
// canvas cannot be had (a side of 0, or too large).
Result<RgbaPicture> render_svg(std::string_view svg, uint32_t width, uint32_t height);

struct SvgCanvas {
  uint32_t width = 0;
  uint32_t height = 0;
  double scale = 1;
};

// The common road of both renderings: parse, find the drawing's own size in user units (its
// width and height, else its view box, else the extent of what it draws; 0 x 0 when none),
// let `canvas` choose the canvas from that size (its failure is returned as it is), render
// and straighten. Failures of the parser and renderer come back after `prefix`.
Result<RgbaPicture> svg_render_with(std::span<const uint8_t> svg, std::string_view prefix,
                                    const std::function<Result<SvgCanvas>(double width, double height)>& canvas);

}  // namespace zarn
