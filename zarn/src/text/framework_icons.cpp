/*
 * Defines the built-in icons as SVG fragments and lists them for callers that need the whole set.
 * The header's extern declarations give these constants external linkage, which a namespace-scope
 * const would otherwise lack.
 */
#include "zarn/src/text/framework_icons.h"

#include <array>

namespace zarn {

// Stroke width 1.5 on a 16 px canvas, no fill.
#define ZARN_LINE_ICON(body) "<g fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\">" body "</g>"

const IconDesc kIconPlaygroundSun{
    "playground-sun",
    ZARN_LINE_ICON("<circle cx=\"8\" cy=\"8\" r=\"2.75\"/>"
                   "<path stroke-linecap=\"round\" d=\"M8 1.75V3M8 13V14.25M1.75 8H3M13 8H14.25M3.6 3.6L4.45 4.45"
                   "M11.55 11.55L12.4 12.4M3.6 12.4L4.45 11.55M11.55 4.45L12.4 3.6\"/>"),
    16};
// Two arcs of radius 5.5 join the same two points: the short one forms the inner edge, the long
// one, swept the other way, the outer.
const IconDesc kIconPlaygroundMoon{
    "playground-moon",
    ZARN_LINE_ICON("<path stroke-linejoin=\"round\" d=\"M13.25 9.5A5.5 5.5 0 0 1 6.5 2.75A5.5 5.5 0 1 0 13.25 9.5Z\"/>"),
    16};
const IconDesc kIconPlaygroundMotion{
    "playground-motion",
    ZARN_LINE_ICON("<circle cx=\"10\" cy=\"8\" r=\"3.25\"/>"
                   "<path stroke-linecap=\"round\" d=\"M1.75 5.5H4.5M1.25 8H4M1.75 10.5H4.5\"/>"),
    16};
const IconDesc kIconPlaygroundChevronLeft{
    "playground-chevron-left",
    ZARN_LINE_ICON("<path stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"M9.5 4L5.5 8L9.5 12\"/>"), 16};
const IconDesc kIconPlaygroundChevronDown{
    "playground-chevron-down",
    ZARN_LINE_ICON("<path stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"M5 6.75L8 9.75L11 6.75\"/>"), 16};
const IconDesc kIconPlaygroundChevronRight{
    "playground-chevron-right",
    ZARN_LINE_ICON("<path stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"M6.75 5L9.75 8L6.75 11\"/>"), 16};

#undef ZARN_LINE_ICON

// The array is static, so the returned span stays valid after the call. It points at the named
// constants themselves; a new icon needs an entry here and a larger array size.
std::span<const IconDesc* const> framework_icons() {
  static constexpr std::array<const IconDesc*, 6> kAll = {
      &kIconPlaygroundSun,         &kIconPlaygroundMoon,        &kIconPlaygroundMotion,
      &kIconPlaygroundChevronLeft, &kIconPlaygroundChevronDown, &kIconPlaygroundChevronRight};
  return kAll;
}

}  // namespace zarn
