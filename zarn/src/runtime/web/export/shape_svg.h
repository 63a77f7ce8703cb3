#pragma once
// An element's vector shape as one inline SVG over its box: filled polygons of one colour in a
// row share a path, stroked lines are polylines or polygons that keep their width at any size.
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/el/visual.h"
#include "zarn/src/text/icon.h"

namespace zarn {

// The view is the shape's own size when it has one, else the element's laid-out size.
struct ShapeViewSize {
  float width = 0, height = 0;
};
std::string shape_svg(const VectorPath& shape, std::optional<ShapeViewSize> own_size, float width, float height);

// A drawn icon as one inline SVG over the box, in its tint: the program's own drawing, whose
// strokes and fills take the current colour.
std::string icon_svg(const IconDesc& icon, const Color& tint);

// "x,y" pairs joined by single spaces.
std::string svg_points(const std::vector<Point>& points);

}  // namespace zarn
