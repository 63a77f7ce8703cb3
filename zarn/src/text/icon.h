#pragma once
// The framework's icons: static SVG drawings kept in the program, compared by address, and
// turned here into n × n coverage masks by the rasterizer's own small SVG reader. Only what is
// filled or stroked counts, with its geometry and opacities; colours play no part. The reader
// takes a subset of SVG, ignores the rest and never fails: it draws what it understood.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace zarn {

struct IconDesc {
  std::string_view name;    // such as "playground-chevron-down"
  std::string_view markup;  // the elements inside the svg element
  float size = 16;          // the side of the square view box
};

// An application's substitution of icons, one for the process. It answers the icon to draw
// instead, or null to keep the one asked for.
using IconOverride = std::function<const IconDesc*(const IconDesc*)>;
void set_icon_override(std::optional<IconOverride> hook);
// The icon to draw for `icon`: the hook is read under its lock and called after it is released.
const IconDesc* icon_after_override(const IconDesc* icon);

// n × n bytes, rows top first, 0 empty and 255 covered: the drawing at `size` pixels (its view
// box scaled by size / icon.size) in a mask of side n. n = 0 gives an empty mask.
std::vector<uint8_t> rasterize_icon_svg(const IconDesc& icon, uint32_t n, float size);

}  // namespace zarn
