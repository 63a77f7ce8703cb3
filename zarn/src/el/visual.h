#pragma once
// The visual block of an element: paint values carried unchanged into the element record.
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "zarn-base/src/rc.h"
#include "zarn-base/src/color.h"

namespace zarn {

struct Point {
  float x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Border {
  Color color;
  Color hover_color;
  Color press_color;
  float radii[4] = {0, 0, 0, 0};
  float width = 1.0f;
};

struct Shadow {
  float x = 0;
  float y = 0;
  float blur = 0;
  float spread = 0;
  Color color;
  uint8_t inset = 0;
};

struct Backdrop {
  uint32_t tag = 0;  // 0 none, 1 present
  float v[4] = {0, 0, 0, 0};
};

// A filled polygon or a stroked polyline of an element's vector glyph.
struct FilledPolygon {
  std::vector<Point> points;
  Color color;
};
struct StrokedPolyline {
  std::vector<Point> points;
  float width = 0;
  uint8_t closed = 0;
  uint8_t cap = 0;
  Color color;
};
using VectorShape = std::variant<FilledPolygon, StrokedPolyline>;

struct VectorPath {
  std::vector<VectorShape> shapes;
  float param = 0;
};

struct IconDesc;       // a static icon description (glyph rasterization)
struct ImageSource;    // an element's picture (images)
struct Transitions;    // two animation specifications (motion)

// Decoration: the large, rarely used paint settings.
struct Decoration {
  std::vector<Shadow> shadows;
  Backdrop backdrop;
  uint32_t backdrop_phase = 0;
  const IconDesc* icon = nullptr;
  Color icon_tint{1, 1, 1, 1};
  uint8_t icon_tint_fixed = 0;  // 1: the view's foreground colour does not replace the tint
  Rc<VectorPath> path;
  std::shared_ptr<ImageSource> image;
  std::shared_ptr<Transitions> transitions;
  uint8_t border_in_layout = 0;  // flatten adds the border widths to the layout style
};

struct VisualBlock {
  Color background;
  Cow<Border> border;
  Cow<Decoration> decoration;
  float corner_radius = 0;
  float opacity = 1.0f;
};

}  // namespace zarn
