#pragma once
// Icons with colours of their own, drawn as pictures: the icon's markup wrapped into a whole SVG
// document and rendered by librsvg, with currentColor bound to the paint colour or every pixel
// tinted to it; and the paint colour written as an SVG colour.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarn-base/src/color.h"
#include "zarn/src/image/pixels.h"
#include "zarn/src/text/icon.h"

namespace zarn {

// "#rrggbb": red, green and blue sRGB-encoded, × 255, rounded half away from zero, clamped.
// The alpha is dropped.
std::string color_to_hex_rgba(Color c);

// The whole document the renderer reads: the markup (every "currentColor" replaced by
// `current_color` when one is given) in an svg root of the SVG and XLink namespaces whose view
// box is 0 0 S S, S the icon's size.
std::string icon_svg_document(const IconDesc& icon, std::optional<std::string_view> current_color);

// The icon rendered at n pixels; with a tint every pixel takes its red, green and blue and
// keeps its alpha. None when the renderer refuses the document.
std::optional<Pixels> icon_svg_rasterize_colored(const IconDesc& icon, uint32_t n,
                                                 std::optional<std::string_view> current_color,
                                                 std::optional<Color> tint);

}  // namespace zarn
