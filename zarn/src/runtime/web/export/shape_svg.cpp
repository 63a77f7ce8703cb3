/*
 * Draws vector shapes and icons as SVG text. shape_svg goes through the shapes in paint order and
 * gathers neighbouring polygons of one colour in a FillGroup, which svg_flush_fill writes out
 * before a stroke or another colour follows. Points come from svg_points, whose space-separated
 * pairs serve lines as they are and are rewritten as path commands for polygons.
 */
#include "zarn/src/runtime/web/export/shape_svg.h"

#include "zarn/src/runtime/web/export/css.h"

namespace zarn {
namespace {

struct FillGroup {
  Color color;
  std::string data;
};

void svg_flush_fill(std::optional<FillGroup>& group, std::string& out) {
  if (!group) return;
  out += "<path fill=\"" + css_color(group->color) + "\" d=\"" + group->data + "\"/>";
  group.reset();
}

bool same_color(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

std::string icon_svg(const IconDesc& icon, const Color& tint) {
  // The markup goes in unescaped, so it must be valid SVG drawn for a square view of icon.size.
  return "<svg viewBox=\"0 0 " + css_number(icon.size) + " " + css_number(icon.size) +
         "\" width=\"100%\" height=\"100%\" aria-hidden=\"true\" style=\"color:" +
         css_color(tint) + "\">" + std::string(icon.markup) + "</svg>";
}

std::string svg_points(const std::vector<Point>& points) {
  std::string out;
  for (size_t i = 0; i < points.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out += css_number(points[i].x) + "," + css_number(points[i].y);
  }
  return out;
}

std::string shape_svg(const VectorPath& shape, std::optional<ShapeViewSize> own_size, float width, float height) {
  const ShapeViewSize view = own_size.value_or(ShapeViewSize{width, height});
  std::string out = "<svg viewBox=\"0 0 " + css_number(view.width) + " " + css_number(view.height) +
                    "\" preserveAspectRatio=\"none\" width=\"100%\" height=\"100%\" aria-hidden=\"true\" "
                    "focusable=\"false\" shape-rendering=\"crispEdges\">";
  std::optional<FillGroup> group;
  for (const VectorShape& item : shape.shapes) {
    if (const auto* poly = std::get_if<FilledPolygon>(&item)) {
      // Red, red, blue, red gives three paths: joining the last red to the first two would change
      // what covers what.
      if (group && !same_color(group->color, poly->color)) svg_flush_fill(group, out);
      if (!group) group = FillGroup{poly->color, {}};
      std::string pts = svg_points(poly->points);
      // Turns "0,0 9,0 9,9" into "M0,0L9,0L9,9Z".
      for (char& c : pts)
        if (c == ' ') c = 'L';
      group->data += "M" + pts + "Z";
      continue;
    }
    const auto& line = std::get<StrokedPolyline>(item);
    // Fills gathered so far lie below this line, so they must be written first.
    svg_flush_fill(group, out);
    out += std::string("<") + (line.closed ? "polygon" : "polyline") + " fill=\"none\" stroke=\"" +
           css_color(line.color) + "\" stroke-width=\"" + css_number(line.width) + "\" stroke-linecap=\"" +
           (line.cap ? "round" : "butt") +
           "\" stroke-linejoin=\"round\" vector-effect=\"non-scaling-stroke\" points=\"" + svg_points(line.points) +
           "\"/>";
  }
  // The last group has no later shape to flush it.
  svg_flush_fill(group, out);
  return out + "</svg>";
}

}  // namespace zarn
